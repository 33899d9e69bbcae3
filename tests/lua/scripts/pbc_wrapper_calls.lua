-- protobuf.c driven as the library's own protobuf.lua drives it, in the player: a reader
-- kept by the collector and then read (for the defaults of absent fields), and a lazy
-- sub-message expanded while its metatable is still set.
-- protoc: proto/t.pb <<< pbc_t.proto
local T = require "testkit"

function Start(root)
    local c = require "protobuf.c"
    local P = c._env_new()
    local GC = c._gc(P)
    local f = io.open(Quillbase.Util.DataPath .. "proto/t.pb", "rb")
    c._env_register(P, f:read("*a"))
    f:close()

    local r = c._rmessage_new(P, "t.M", "", 0)
    c._add_rmessage(GC, r)
    T.eq(c._rmessage_string(r, "s", 0), "", "the kept reader gives the default")
    T.eq(c._rmessage_size(r, "r"), 0, "and the size of an absent list")

    local lazy = {}
    local function cb(typename, bytes) return setmetatable({ typename, bytes }, lazy) end
    lazy.__index = function(tbl, key)
        local typename, bytes = rawget(tbl, 1), rawget(tbl, 2)
        tbl[1], tbl[2] = nil, nil
        assert(c._decode(P, cb, tbl, typename, bytes), typename)
        setmetatable(tbl, nil)
        return tbl[key]
    end
    local o = {}
    T.eq(c._decode(P, cb, o, "t.O", "\10\2\24\1"), true, "the outer message decodes")
    T.eq(o.m.r[1], 1, "the sub-message expands on first access")
    T.eq(c._decode(P, cb, {}, "t.M", "\24"), false, "cut bytes do not decode")
    T.ok(#c._last_error(P) > 0, "and leave a reason")
    T.done()
end
