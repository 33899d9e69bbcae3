-- Protocol buffers over protobuf.c: register descriptor sets (protoc -o), then encode and
-- decode messages by their full type name ("pkg.Msg").
--   protobuf.register_file "game.pb"
--   local bytes = protobuf.encode("game.Login", {user = "ann"})
--   local msg = protobuf.decode("game.Login", bytes)      -- or false, error text
-- Sub-messages decode lazily on first access; absent fields read as their defaults.
-- In this Lua, pairs() does not see through that: protobuf.extract(msg) gives plain tables.
local c = require "protobuf.c"

local setmetatable, getmetatable, rawget, rawset = setmetatable, getmetatable, rawget, rawset
local type, pairs, ipairs, error, tostring, select = type, pairs, ipairs, error, tostring, select

local M = {}
local P = c._env_new()
local GC = c._gc(P)
M.GC = GC

local TYPE_INT32, TYPE_REAL, TYPE_BOOL, TYPE_ENUM, TYPE_STRING, TYPE_MESSAGE = 1, 2, 3, 4, 5, 6
local TYPE_INT64STR, TYPE_INT32LUD, TYPE_BYTES, TYPE_INT64, TYPE_UINT, REPEATED = 7, 8, 9, 10, 11, 128

-- Per message type: field -> {code, sub type name}.
local field_cache = setmetatable({}, { __mode = "k" })
local function field_info(typename, key)
    local fields = field_cache[typename]
    if not fields then
        fields = {}
        field_cache[typename] = fields
    end
    local info = fields[key]
    if info == nil then
        local code, sub = c._env_type(P, typename, key)
        info = code ~= 0 and { code, sub } or false
        fields[key] = info
    end
    return info
end

function M.register(buffer)
    c._env_register(P, buffer)
    field_cache = setmetatable({}, { __mode = "k" })
end

function M.register_file(filename)
    local f, err = io.open(filename, "rb")
    if not f then error("register open fail: " .. tostring(err), 2) end
    local buffer = f:read "*a"
    f:close()
    M.register(buffer)
end

function M.lasterror()
    return c._last_error(P)
end

---------------------------------------------------------------- encode

local encode_message

local function write_number(w, k, v, fn)
    if type(v) ~= "number" then error(string.format("number expected for field %s, got %s", k, type(v)), 0) end
    fn(w, k, v)
end

local scalar_writers = {
    [TYPE_INT32] = function(w, k, v) write_number(w, k, v, c._wmessage_integer) end,
    [TYPE_REAL] = function(w, k, v) write_number(w, k, v, c._wmessage_real) end,
    [TYPE_BOOL] = function(w, k, v) c._wmessage_integer(w, k, v and 1 or 0) end,
    [TYPE_ENUM] = function(w, k, v)
        if type(v) == "number" then c._wmessage_integer(w, k, v) else c._wmessage_string(w, k, v) end
    end,
    [TYPE_STRING] = function(w, k, v) c._wmessage_string(w, k, v) end,
    [TYPE_BYTES] = function(w, k, v) c._wmessage_string(w, k, v) end,
    -- fixed64 as its 8-byte string (or a number), fixed32 as a light userdata (or a number)
    [TYPE_INT64STR] = function(w, k, v)
        if type(v) == "number" then c._wmessage_int52(w, k, v) else c._wmessage_int64(w, k, v) end
    end,
    [TYPE_INT32LUD] = function(w, k, v)
        if type(v) == "number" then c._wmessage_int52(w, k, v) else c._wmessage_int32(w, k, v) end
    end,
    [TYPE_INT64] = function(w, k, v) write_number(w, k, v, c._wmessage_int52) end,
    [TYPE_UINT] = function(w, k, v) write_number(w, k, v, c._wmessage_uint52) end,
}

local function write_value(w, k, v, code, sub)
    if code == TYPE_MESSAGE then
        if type(v) ~= "table" then error(string.format("table expected for field %s, got %s", k, type(v)), 0) end
        encode_message(c._wmessage_message(w, k), sub, v)
    else
        scalar_writers[code](w, k, v)
    end
end

function encode_message(w, typename, tbl)
    for k, v in pairs(M.expand(tbl)) do
        if type(k) == "string" then
            local info = field_info(typename, k)
            if info then
                local code, sub = info[1], info[2]
                if code >= REPEATED then
                    if type(v) ~= "table" then error(string.format("table expected for repeated field %s, got %s", k, type(v)), 0) end
                    code = code - REPEATED
                    for _, e in ipairs(M.expand(v)) do write_value(w, k, e, code, sub) end
                else
                    write_value(w, k, v, code, sub)
                end
            end
        end
    end
end

-- encode(type, table) -> bytes; encode(type, table, fn, ...) -> fn(pointer, length, ...).
function M.encode(typename, tbl, fn, ...)
    local w = c._wmessage_new(P, typename)
    if not w then error("unknown message type " .. tostring(typename), 2) end
    local ok, err = pcall(encode_message, w, typename, tbl)
    if not ok then
        c._wmessage_delete(w)
        error(err, 2)
    end
    if fn then
        local pointer, length = c._wmessage_buffer(w)
        local results = { pcall(fn, pointer, length, ...) }
        c._wmessage_delete(w)
        if not results[1] then error(results[2], 2) end
        return select(2, unpack(results))
    end
    local s = c._wmessage_buffer_string(w)
    c._wmessage_delete(w)
    return s
end

---------------------------------------------------------------- decode

local default_mt  -- typename -> metatable giving defaults
local lazy_mt = {}

local function decode_cb(typename, bytes)
    return setmetatable({ typename, bytes }, lazy_mt)
end

local function decode_into(typename, tbl, buffer, length)
    if c._decode(P, decode_cb, tbl, typename, buffer, length) then
        return setmetatable(tbl, default_mt(typename))
    end
    return false, "decode error"
end

-- Turns a lazy sub-message into its fields, in place.
function M.expand(tbl)
    if getmetatable(tbl) == lazy_mt then
        local typename, bytes = rawget(tbl, 1), rawget(tbl, 2)
        rawset(tbl, 1, nil)
        rawset(tbl, 2, nil)
        setmetatable(tbl, nil)
        if not decode_into(typename, tbl, bytes) then error("decode error in " .. typename, 0) end
    end
    return tbl
end

lazy_mt.__index = function(tbl, key) return M.expand(tbl)[key] end
lazy_mt.__pairs = function(tbl) return pairs(M.expand(tbl)) end

local default_readers = {
    [TYPE_INT32] = c._rmessage_integer, [TYPE_REAL] = c._rmessage_real, [TYPE_BOOL] = function(r, k) return c._rmessage_integer(r, k) ~= 0 end,
    [TYPE_ENUM] = c._rmessage_string, [TYPE_STRING] = c._rmessage_string, [TYPE_BYTES] = c._rmessage_string,
    [TYPE_INT64STR] = c._rmessage_int64, [TYPE_INT32LUD] = c._rmessage_int32, [TYPE_INT64] = c._rmessage_int52,
    [TYPE_UINT] = c._rmessage_uint52,
}

local default_cache = {}
function default_mt(typename)
    local mt = default_cache[typename]
    if mt then return mt end
    local reader  -- a reader over no bytes gives each field's default
    mt = {
        __index = function(tbl, key)
            local info = field_info(typename, key)
            if not info then return nil end
            local code = info[1]
            -- An absent list or sub-message is stored in the message, so writes to it stay.
            if code >= REPEATED or code == TYPE_MESSAGE then
                local value = code == TYPE_MESSAGE and setmetatable({}, default_mt(info[2])) or {}
                rawset(tbl, key, value)
                return value
            end
            if not reader then reader = c._add_rmessage(GC, c._rmessage_new(P, typename, "")) end
            return default_readers[code](reader, key)
        end,
    }
    default_cache[typename] = mt
    return mt
end

-- decode(type, bytes[, length]) -> table, or false and the error text.
function M.decode(typename, buffer, length)
    if not c._env_type(P, typename) then return false, "unknown message type " .. tostring(typename) end
    return decode_into(typename, {}, buffer, length)
end

-- Sets the defaults of typename on tbl (a new table when nil).
function M.default(typename, tbl)
    return setmetatable(tbl or {}, default_mt(typename))
end

-- A plain copy: lazy sub-messages expanded, metatables gone.
function M.extract(tbl)
    local out = {}
    for k, v in pairs(M.expand(tbl)) do
        out[k] = type(v) == "table" and M.extract(v) or v
    end
    return out
end

---------------------------------------------------------------- patterns

local pattern_formats = {
    [TYPE_INT32] = { "%d", "i" }, [TYPE_REAL] = { "%F", "r" }, [TYPE_BOOL] = { "%d", "b" }, [TYPE_ENUM] = { "%d", "s" },
    [TYPE_STRING] = { "%s", "s" }, [TYPE_BYTES] = { "%s", "s" }, [TYPE_MESSAGE] = { "%s", "m" },
    [TYPE_INT64STR] = { "%D", "x" }, [TYPE_INT32LUD] = { "%d", "p" }, [TYPE_INT64] = { "%D", "d" }, [TYPE_UINT] = { "%D", "u" },
}

local pattern_cache = {}
local function query_pattern(pattern)
    local v = pattern_cache[pattern]
    if v then return v end
    local typename
    local cfmt, lfmt = {}, {}
    for word in pattern:gmatch "%S+" do
        if not typename then
            typename = word
        else
            local code = c._env_type(P, typename, word)
            if code == 0 then error("unknown field " .. word .. " in " .. typename, 3) end
            local f = pattern_formats[code % REPEATED]
            cfmt[#cfmt + 1] = word .. " " .. (code >= REPEATED and "%a" or f[1])
            lfmt[#lfmt + 1] = code >= REPEATED and f[2]:upper() or f[2]
        end
    end
    if not typename then error("empty pattern", 3) end
    local cobj = c._pattern_new(P, typename, "@" .. table.concat(cfmt, " "))
    c._add_pattern(GC, cobj)
    local luafmt = table.concat(lfmt)
    v = { cobj, luafmt, c._pattern_size(luafmt) }
    pattern_cache[pattern] = v
    return v
end

-- pack("pkg.Msg f1 f2", v1, v2) -> bytes; unpack("pkg.Msg f1 f2", bytes) -> v1, v2.
function M.pack(pattern, ...)
    local v = query_pattern(pattern)
    return c._pattern_pack(v[1], v[2], v[3], ...)
end

function M.unpack(pattern, buffer, length)
    local v = query_pattern(pattern)
    return c._pattern_unpack(v[1], v[2], v[3], buffer, length)
end

---------------------------------------------------------------- queries

-- check(type) -> whether the type is known; check(type, field) -> whether it has the field.
function M.check(typename, field)
    if field == nil then return c._env_type(P, typename) end
    return c._env_type(P, typename, field) ~= 0
end

function M.enum_id(enum_type, name)
    return c._env_enum_id(P, enum_type, name)
end

-- protobuf.c made the global protobuf (with .c); it becomes this module, as scripts expect.
if type(_G.protobuf) == "table" then
    for k, v in pairs(M) do _G.protobuf[k] = v end
    M = _G.protobuf
end
return M
