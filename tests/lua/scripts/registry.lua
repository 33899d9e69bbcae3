-- Every class of the registry is reachable by its full path; New exists exactly where the
-- scripts may construct; wrong calls raise the exact texts.
local T = require "testkit"

function Start(root)
    local constructible = {
        { "Quillbase.Util", Quillbase.Util, true },
        { "Quillbase.AppConst", Quillbase.AppConst, true },
        { "Quillbase.GameManager", Quillbase.GameManager, false },
        { "Quillbase.LuaManager", Quillbase.LuaManager, false },
        { "GameLib.hostLua.HostLuaDelegate", GameLib.hostLua.HostLuaDelegate, true },
        { "VellumEngine.GameObject", VellumEngine.GameObject, true },
        { "VellumEngine.Transform", VellumEngine.Transform, false },
    }
    for _, c in ipairs(constructible) do
        local name, class, hasNew = c[1], c[2], c[3]
        if T.ok(class ~= nil, name .. " is registered") then
            T.eq(tostring(class), name, "text form of " .. name)
            T.eq(class.New ~= nil, hasNew, name .. ".New present")
        end
    end

    -- The hub's instance is there as soon as the main script runs.
    T.ok(GameLib.hostLua.HostLuaDelegate.initstance ~= nil, "hub instance")
    T.ok(Quillbase.LuaManager.instance ~= nil, "host instance")
    T.eq(Quillbase.LuaManager.instance.gameObject, root, "host sits on the boot object")
    T.eq(root.name, "Driver", "boot object name")

    -- Constants as numbers, texts read as texts.
    T.eq(Quillbase.AppConst.DebugMode, 0, "DebugMode")
    T.eq(Quillbase.AppConst.LuaBundleMode, 1, "LuaBundleMode")
    T.eq(Quillbase.AppConst.GameFrameRate, 30, "GameFrameRate")
    T.eq(Quillbase.AppConst.AssetDir, "ShippedContent", "AssetDir")
    T.eq(Quillbase.AppConst.ExtName, ".vellum3d", "ExtName")
    T.eq(Quillbase.AppConst.FrameworkRoot, VellumEngine.Application.dataPath .. "/Quillbase", "FrameworkRoot")

    T.raises(function() Quillbase.Util.Uid() end, "invalid arguments to method: Quillbase.Util.Uid")
    T.raises(function() Quillbase.Util.Uid("a", "b") end, "invalid arguments to method: Quillbase.Util.Uid")
    T.raises(function() GameLib.hostLua.HostLuaDelegate.New(1) end,
        "invalid arguments to ctor method: GameLib.hostLua.HostLuaDelegate.New")
    T.raises(function() Quillbase.LuaManager.instance:showFPS() end,
        "invalid arguments to method: Quillbase.LuaManager.showFPS")

    -- The libraries of the host.
    local cjson = require "cjson"
    T.eq(cjson.encode({ 1, 2 }), "[1,2]", "cjson")
    T.ok(require("cjson.safe").decode("{") == nil, "cjson.safe returns nil on bad input")
    T.ok(require("lpeg").match(require("lpeg").P("ab"), "abc") == 3, "lpeg")
    T.eq(bit.band(12, 10), 8, "bit")
    T.ok(require("socket.core") ~= nil, "socket.core")
    T.eq(require("pb").tohex("\8\150\1"), "08 96 01", "pb")
    T.eq(type(require("pb.slice").new), "function", "pb.slice from package.preload")

    -- Classes registered on first use.
    T.eq(rawget(VellumEngine, "SystemInfo"), nil, "SystemInfo waits for its first use")
    T.ok(VellumEngine.SystemInfo.processorCount >= 1, "SystemInfo.processorCount")
    T.eq(tostring(VellumEngine.SystemInfo), "VellumEngine.SystemInfo", "lazy class name")
    T.ok(rawget(VellumEngine, "SystemInfo") ~= nil, "registered now")
    T.done()
end
