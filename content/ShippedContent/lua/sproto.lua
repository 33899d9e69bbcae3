-- Schemas, messages and an RPC host over sproto.core.
--   local sp = sproto.parse(schema_text)          -- or sproto.new(binary_schema)
--   local bin = sp:encode("Person", t)            -- sp:decode("Person", bin) -> t, bytes used
--   local host = sp:host "package"                -- packets: a package header then the body
local core = require "sproto.core"
local parser = require "sprotoparser"

local sproto = {}
local host = {}

local weak_mt = { __mode = "kv" }
local sproto_mt = { __index = sproto }
local host_mt = { __index = host }

local function wrap(cobj)
    return setmetatable({ __cobj = cobj, __tcache = setmetatable({}, weak_mt), __pcache = setmetatable({}, weak_mt) }, sproto_mt)
end

-- The schema is freed with its object (tables have no __gc in this Lua: a proxy carries it).
function sproto.new(bin)
    local cobj = assert(core.newproto(bin), "invalid sproto schema")
    local self = wrap(cobj)
    local proxy = newproxy(true)
    getmetatable(proxy).__gc = function() core.deleteproto(cobj) end
    self.__gcproxy = proxy
    return self
end

-- A schema owned elsewhere (core.loadproto of a slot shared by the process).
function sproto.sharenew(cobj)
    return wrap(cobj)
end

function sproto.parse(text)
    return sproto.new(parser.parse(text))
end

local function querytype(self, typename)
    local v = self.__tcache[typename]
    if not v then
        v = core.querytype(self.__cobj, typename)
        if not v then error("type not found: " .. tostring(typename), 3) end
        self.__tcache[typename] = v
    end
    return v
end

function sproto:exist_type(typename)
    return self.__tcache[typename] ~= nil or core.querytype(self.__cobj, typename) ~= nil
end

function sproto:encode(typename, tbl)
    return core.encode(querytype(self, typename), tbl)
end

function sproto:decode(typename, ...)
    return core.decode(querytype(self, typename), ...)
end

function sproto:pencode(typename, tbl)
    return core.pack(core.encode(querytype(self, typename), tbl))
end

function sproto:pdecode(typename, ...)
    return core.decode(querytype(self, typename), core.unpack(...))
end

local function queryproto(self, pname)
    local v = self.__pcache[pname]
    if not v then
        local tag, req, resp = core.protocol(self.__cobj, pname)
        if not tag then error("Unknown protocol: " .. tostring(pname), 3) end
        if type(pname) == "number" then
            v = { tag = pname, name = tag, request = req, response = resp }
        else
            v = { tag = tag, name = pname, request = req, response = resp }
        end
        self.__pcache[v.name] = v
        self.__pcache[v.tag] = v
    end
    return v
end

function sproto:exist_proto(pname)
    return self.__pcache[pname] ~= nil or core.protocol(self.__cobj, pname) ~= nil
end

function sproto:request_encode(protoname, tbl)
    local p = queryproto(self, protoname)
    if p.request then return core.encode(p.request, tbl), p.tag end
    return "", p.tag
end

function sproto:response_encode(protoname, tbl)
    local p = queryproto(self, protoname)
    if p.response then return core.encode(p.response, tbl) end
    return ""
end

function sproto:request_decode(protoname, ...)
    local p = queryproto(self, protoname)
    if p.request then return core.decode(p.request, ...), p.name end
    return nil, p.name
end

function sproto:response_decode(protoname, ...)
    local p = queryproto(self, protoname)
    if p.response then return core.decode(p.response, ...) end
end

sproto.pack = core.pack
sproto.unpack = core.unpack

function sproto:default(typename, kind)
    if kind == nil then return core.default(querytype(self, typename)) end
    local p = queryproto(self, typename)
    if kind == "REQUEST" then
        if p.request then return core.default(p.request) end
    elseif kind == "RESPONSE" then
        if p.response then return core.default(p.response) end
    else
        error("Invalid type: " .. tostring(kind), 2)
    end
end

function sproto:host(packagename)
    packagename = packagename or "package"
    local obj = {
        __proto = self,
        __package = assert(core.querytype(self.__cobj, packagename), "type package not found"),
        __session = {},
    }
    return setmetatable(obj, host_mt)
end

local header_tmp = {}

local function gen_response(self, response, session)
    return function(args, ud)
        header_tmp.type, header_tmp.session, header_tmp.ud = nil, session, ud
        local header = core.encode(self.__package, header_tmp)
        if response then return core.pack(header .. core.encode(response, args)) end
        return core.pack(header)
    end
end

-- One packet in: "REQUEST", name, args, responder|nil, ud or "RESPONSE", session, args, ud.
function host:dispatch(...)
    local bin = core.unpack(...)
    header_tmp.type, header_tmp.session, header_tmp.ud = nil, nil, nil
    local header, size = core.decode(self.__package, bin, header_tmp)
    local content = bin:sub(size + 1)
    if header.type then
        local proto = queryproto(self.__proto, header.type)
        local result
        if proto.request then result = core.decode(proto.request, content) end
        if header.session then
            return "REQUEST", proto.name, result, gen_response(self, proto.response, header.session), header.ud
        end
        return "REQUEST", proto.name, result, nil, header.ud
    end
    local session = assert(header.session, "session not found")
    local response = assert(self.__session[session], "Unknown session")
    self.__session[session] = nil
    if response == true then return "RESPONSE", session, nil, header.ud end
    return "RESPONSE", session, core.decode(response, content), header.ud
end

-- A sender of requests of the schema sp: fn(name, args, session, ud) -> packet.
function host:attach(sp)
    return function(name, args, session, ud)
        local proto = queryproto(sp, name)
        header_tmp.type, header_tmp.session, header_tmp.ud = proto.tag, session, ud
        local header = core.encode(self.__package, header_tmp)
        if session then self.__session[session] = proto.response or true end
        if proto.request then return core.pack(header .. core.encode(proto.request, args)) end
        return core.pack(header)
    end
end

return sproto
