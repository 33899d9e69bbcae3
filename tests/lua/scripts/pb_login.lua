-- pb as a game uses it: require, load the schema, encode a login, decode the server's
-- reply. protoc made the schema and the reply, and encoded the same login for comparison.
-- protoc: proto/login.pb <<< login.proto
-- protoc-encode: proto/login.bin <<< login.proto game.Login <<< account: "ann" token: "t0k" version: 3 device: PHONE
-- protoc-encode: proto/reply.bin <<< login.proto game.LoginReply <<< ok: true session: "s-1" player { id: 9007199254740993 name: "Ann" level: 3 } items: [1, -2] motd: "welcome"
local T = require "testkit"

function Start(root)
    local pb = require "pb"
    local pbio = require "pb.io"
    local dir = Quillbase.Util.DataPath .. "proto/"
    T.eq(pb.loadfile(dir .. "login.pb"), true, "the schema loads")
    T.eq(select(3, pb.type("game.LoginReply")), "message", "its types are known")

    pb.option "encode_order"
    local login = pb.encode("game.Login", { account = "ann", token = "t0k", version = 3, device = "PHONE" })
    T.eq(pb.tohex(login), pb.tohex(pbio.read(dir .. "login.bin")), "the login as protoc encodes it")
    local back = pb.decode("game.Login", login)
    T.eq(back.account .. back.device .. back.version, "annPHONE3", "the login decodes")

    pb.option "int64_as_string"
    local reply = pb.decode("game.LoginReply", pbio.read(dir .. "reply.bin"))
    T.eq(reply.ok, true, "ok")
    T.eq(reply.session, "s-1", "session")
    T.eq(reply.player.id, "#9007199254740993", "a 64-bit id keeps every digit")
    T.eq(reply.player.name .. reply.player.level, "Ann3", "player")
    T.eq(table.concat(reply.items, ","), "1,-2", "items")
    T.eq(reply.notice, "motd", "the oneof names its field")
    T.eq(reply.motd, "welcome", "motd")
    T.raises(function() pb.decode("game.LoginReply", "\18\9short") end, "unfinished bytes")
    T.raises(function() pb.encode("game.Nothing", {}) end, "type 'game.Nothing' does not exists")
    T.done()
end
