-- The native codec libraries as a game uses them: require, load a schema, encode a login
-- request and decode the server's reply.
local T = require "testkit"

local function hex(s)
    return (s:gsub(".", function(c) return string.format("%02X ", c:byte()) end):gsub(" $", ""))
end

local function sproto_session()
    local core = require "sproto.core"
    T.eq(package.loaded["sproto.core"], core, "sproto.core is in package.loaded")
    local sproto = require "sproto"
    local schema = sproto.parse [[
        .package { type 0 : integer  session 1 : integer }
        login 1 {
            request { user 0 : string  version 1 : integer }
            response { ok 0 : boolean  uid 1 : integer  motd 2 : string }
        }
    ]]
    local client = schema:host "package"
    local request = client:attach(schema)("login", { user = "Alice", version = 13 }, 1)
    -- header {type=1, session=1} (04 00 04 00), then the body, 0-packed
    T.eq(hex(sproto.unpack(request)), "02 00 04 00 04 00 02 00 00 00 1C 00 05 00 00 00 41 6C 69 63 65 00 00 00",
         "login packet")

    -- The server side answers through the responder it is given.
    local server = schema:host "package"
    local kind, name, args, respond = server:dispatch(request)
    T.eq(kind .. " " .. name .. " " .. args.user .. " " .. args.version, "REQUEST login Alice 13", "server sees the login")
    local reply = respond { ok = true, uid = 1001, motd = "welcome" }

    local rkind, session, answer = client:dispatch(reply)
    T.eq(rkind, "RESPONSE", "reply kind")
    T.eq(session, 1, "reply session")
    T.eq(answer.ok, true, "reply ok")
    T.eq(answer.uid, 1001, "reply uid")
    T.eq(answer.motd, "welcome", "reply text")
    T.raises(function() schema:encode("login.request", { user = {} }) end, "login.request.user is not a string")
    T.eq(schema:decode("login.request", schema:encode("login.request", { user = 5 })).user, "5", "a number is a string's text")
end

local function protobuf_session()
    local c = require "protobuf.c"
    T.eq(package.loaded["protobuf.c"], c, "protobuf.c is in package.loaded")
    local protobuf = require "protobuf"
    -- The game's schema as a descriptor set, written with descriptor.proto's own types.
    local string_t, int32_t, bool_t, int64_t, optional = 9, 5, 8, 3, 1
    protobuf.register(protobuf.encode("google.protobuf.FileDescriptorSet", {
        file = { {
            name = "game.proto", package = "game",
            message_type = {
                { name = "Login", field = {
                    { name = "user", number = 1, label = optional, type = string_t },
                    { name = "version", number = 2, label = optional, type = int32_t },
                } },
                { name = "LoginReply", field = {
                    { name = "ok", number = 1, label = optional, type = bool_t },
                    { name = "uid", number = 2, label = optional, type = int64_t },
                    { name = "motd", number = 3, label = optional, type = string_t, default_value = "hi" },
                } },
            },
        } },
    }))
    T.eq(hex(protobuf.encode("game.Login", { user = "Alice", version = 13 })), "0A 05 41 6C 69 63 65 10 0D", "login message")
    local reply = assert(protobuf.decode("game.LoginReply", "\8\1\16\233\7"))
    T.eq(reply.ok, true, "reply ok")
    T.eq(reply.uid, 1001, "reply uid")
    T.eq(reply.motd, "hi", "reply default")
    local bad, err = protobuf.decode("game.LoginReply", "\16")
    T.eq(bad, false, "a cut reply is refused")
    T.eq(err, "decode error", "its error")
end

function Start()
    sproto_session()
    protobuf_session()
    T.done()
end
