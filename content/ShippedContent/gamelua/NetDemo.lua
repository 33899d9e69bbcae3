-- NetDemo: the game connection in a nutshell. Talks to tools/demo_server:
--   NetDemo.Start("127.0.0.1", port)   connect, then exchange a few packets
--   NetDemo.Stop()                      close the connection (status 4)
-- Every packet body starts with a message id (a short):
--   1 = hello: int sequence number, string text (the server echoes it back unchanged)
--   2 = push:  int counter, string text (the server sends one every second)
local ByteArray = GameLib.socket.ByteArray
local SocketNative = GameLib.socket.SocketNative

local NetDemo = { roundTrips = 3, echoes = 0, pushes = 0, statuses = {} }
local MSG_HELLO, MSG_PUSH = 1, 2
local socket, pump

local function sendHello(seq)
    local body = ByteArray.New()
    body:writeShort(MSG_HELLO)
    body:writeInt(seq)
    body:writeString("hello #" .. seq)
    socket:send(body:getSendBytes())   -- send puts the 2-byte length in front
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
        local seq, text = packet:readInt(), packet:readString()
        NetDemo.echoes = NetDemo.echoes + 1
        print("[NetDemo] echo " .. seq .. ": " .. text)
        if seq < NetDemo.roundTrips then sendHello(seq + 1) else NetDemo.Stop() end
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
