-- A tour of the script API as a game uses it: the services reached through their full paths
-- from the boot object and from New.
local T = require "testkit"

function callToVellum(text) answers = (answers or "") .. text .. ";" end

function Start(root)
    -- The boot object carries the installer, the SDK bridge and the host.
    local sdk = root:GetComponent(Quillbase.SDKManager)
    T.ok(sdk ~= nil, "SDK bridge on the boot object")
    T.ok(root:GetComponent(Quillbase.GameManager) ~= nil, "installer on the boot object")
    T.eq(root:GetComponent(Quillbase.LuaManager), Quillbase.LuaManager.instance, "host on the boot object")
    T.eq(sdk:ucall(4), "1.0.0", "version")
    T.eq(sdk:ucall(1, "abc"), "abc", "code 1 returns its data")
    T.eq(answers, '{"code":"1","data":"test"};', "the answer for code 1 came first")
    T.raises(function() sdk:ucall() end, "invalid arguments to method: Quillbase.SDKManager.ucall")

    -- Byte buffer round trip.
    local ba = GameLib.socket.ByteArray.New()
    ba:writeShort(-2) ba:writeInt(1) ba:writeString("héllo") ba:writeNumber(-3.9) ba:writeBoolean(true) ba:writeByte(255)
    local bytes = ba:getSendBytes()
    T.eq(#bytes, 2 + 4 + 2 + 6 + 8 + 1 + 1, "wire length")
    T.eq(bytes[1], 0xFE, "little-endian short")
    local rd = GameLib.socket.ByteArray.New()
    rd:loadBytes(bytes)
    T.eq(rd:readShort(), -2, "short")
    T.eq(rd:readInt(), 1, "int")
    T.eq(rd:readString(), "héllo", "string")
    T.eq(rd:readNumber(), -3, "number truncated")
    T.eq(rd:readBoolean(), true, "boolean")
    T.eq(rd:readByte(), -1, "signed byte")
    T.raises(function() rd:readInt() end, nil, "reading past the end")

    -- The cipher leaves unmarked data alone.
    local enc = GameLib.encrypt.Encrypt.New()
    T.eq(enc:CheckNeedEncryptRes("data"), false, "no marker yet")
    T.eq(enc:EncryptRes("data"):str(), "data", "unmarked data unchanged")

    -- A socket closed before any connect reports status 4 through the hub.
    local statuses = {}
    GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostSocketStatusCallBack(function(s) statuses[#statuses + 1] = s end)
    local sock = GameLib.socket.SocketNative.New()
    T.eq(sock.maxBachNum, 30, "maxBachNum default")
    T.eq(sock.isConnect, false, "not connected")
    sock:close()
    T.eq(table.concat(statuses, ","), "4", "status 4 on close")

    -- Archives: a path that names nothing.
    local loaderManager = FileLoaderManager.New(VellumEngine.Application.persistentDataPath)
    local got
    loaderManager:UnZipResource("a.zip", nil, "", function(t, code, msg) got = tostring(t) .. code .. msg end, "tgt")
    T.eq(got, "tgt2压缩文件不存在: ", "UnZipResource with an absent path")
    T.raises(function() FileLoader.New():UnZip("") end, "压缩文件不能为空！")

    -- Utilities.
    T.eq(Quillbase.Util.Float(0.125), 0.12, "Float of 0.125")
    T.eq(Quillbase.Util.Float(2.345), 2.35, "Float of 2.345")
    T.ok(tostring(Quillbase.Util.GetTime()):match("^%d+$") ~= nil, "GetTime is an exact integer")
    T.eq(tostring(Quillbase.Util.Long("9007199254740993")), "9007199254740993", "Long keeps every digit")
    T.raises(function() Quillbase.Util.Int("x") end, nil, "unparsable")
    T.done()
end
