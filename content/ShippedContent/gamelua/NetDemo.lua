-- NetDemo: the game connection in a nutshell. Talks to tools/demo_server:
--   NetDemo.Start("127.0.0.1", port)   connect, then exchange a few packets
--   NetDemo.Stop()                      close the connection (status 4)
-- Every packet body starts with a message id (a short):
--   1 = hello: int sequence number, string text (the server echoes it back unchanged)
--   2 = push:  int counter, string text (the server sends one every second)
--   3 = hello as a protobuf message netdemo.Hello (content/proto/netdemo.proto), built
--       and read with the pb library; the second hello of a run travels this way
local ByteArray = GameLib.socket.ByteArray
local SocketNative = GameLib.socket.SocketNative
local pb = require "pb"

local NetDemo = { roundTrips = 3, echoes = 0, protobufEchoes = 0, pushes = 0, statuses = {} }
local MSG_HELLO, MSG_PUSH, MSG_PROTO_HELLO = 1, 2, 3
local socket, pump

assert(pb.load(require "NetDemoProto"), "netdemo.proto does not load")

local function messageId(id)
    local head = ByteArray.New()
    head:writeShort(id)
    return head:getSendBytes():str()
end

local function sendHello(seq)
    if seq == 2 then
        local hello = { seq = seq, text = "hello #" .. seq, kind = "PROTOBUF", sent_at = os.time(),
                        tags = { "demo", "pb" }, counters = { echoes = NetDemo.echoes } }
        socket:send(messageId(MSG_PROTO_HELLO) .. pb.encode("netdemo.Hello", hello))
        return
    end
    local body = ByteArray.New()
    body:writeShort(MSG_HELLO)
    body:writeInt(seq)
    body:writeString("hello #" .. seq)
    socket:send(body:getSendBytes())   -- send puts the 2-byte length in front
end

local function onEcho(seq, text)
    NetDemo.echoes = NetDemo.echoes + 1
    print("[NetDemo] echo " .. seq .. ": " .. text)
    if seq < NetDemo.roundTrips then sendHello(seq + 1) else NetDemo.Stop() end
end

local function onStatus(status)        -- 1 = connected, 4 = closed
    NetDemo.statuses[#NetDemo.statuses + 1] = status
    print("[NetDemo] status " .. status)
    if status == 1 then sendHello(1) end
end

local function onPacket(bytes)         -- one body per call, in arrival order
    local packet = ByteArray.New()
    packet:loadBytes(bytes)
    local id = packet:readShort()
    if id == MSG_HELLO then
        onEcho(packet:readInt(), packet:readString())
    elseif id == MSG_PROTO_HELLO then
        local hello = pb.decode("netdemo.Hello", bytes:str():sub(3))
        NetDemo.protobufEchoes = NetDemo.protobufEchoes + 1
        onEcho(hello.seq, hello.text .. " (protobuf " .. hello.kind .. ", tags " .. table.concat(hello.tags, ",") .. ")")
    elseif id == MSG_PUSH then
        NetDemo.pushes = NetDemo.pushes + 1
        print("[NetDemo] push " .. packet:readInt() .. ": " .. packet:readString())
    end
end

function NetDemo.Start(host, port)
    NetDemo.Stop()
    local hub = GameLib.hostLua.HostLuaDelegate.initstance
    hub:setLuaToHostSocketStatusCallBack(onStatus)
    hub:setLuaToHostSocketReciveCallBack(onPacket)
    socket = SocketNative.New()
    -- Nothing arrives by itself: each frame asks the socket for its news.
    pump = function() if socket then socket:handlerRecivePack() end end
    UpdateBeat:Add(pump)
    print("[NetDemo] connecting to " .. host .. ":" .. port)
    socket:connect(host, port)
end

function NetDemo.Stop()
    if not socket then return end
    UpdateBeat:Remove(pump)
    local closing = socket
    socket = nil
    closing:close()
end

function NetDemo.IsRunning() return socket ~= nil end

return NetDemo
