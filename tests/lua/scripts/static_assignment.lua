-- Read-only statics (constants, static properties without a setter) refuse assignment with
-- a script error and keep their value; writable statics and the scripts' own keys stay
-- writable.
local T = require "testkit"

local function refuses(class, name, key, value)
    local before = class[key]
    T.raises(function() class[key] = value end,
        "field or property '" .. key .. "' of " .. name .. " does not exist or cannot be set")
    T.eq(class[key], before, name .. "." .. key .. " keeps its value")
end

function Start(root)
    refuses(Quillbase.AppConst, "Quillbase.AppConst", "AppName", "x")
    refuses(Quillbase.AppConst, "Quillbase.AppConst", "GameFrameRate", 60)
    refuses(Quillbase.AppConst, "Quillbase.AppConst", "FrameworkRoot", "/elsewhere")
    refuses(Quillbase.Util, "Quillbase.Util", "DataPath", "x")
    refuses(VellumEngine.Application, "VellumEngine.Application", "platform", 0)
    refuses(VellumEngine.KeyCode, "VellumEngine.KeyCode", "Space", 1)

    -- Constants still read through instances.
    T.eq(Quillbase.AppConst.New().AppName, Quillbase.AppConst.AppName, "constant through an instance")

    -- Writable statics: the native side sees the new value.
    local version = Quillbase.AppConst.Version
    Quillbase.AppConst.Version = "9.9.9"
    T.eq(Quillbase.AppConst.Version, "9.9.9", "AppConst.Version is writable")
    Quillbase.AppConst.Version = version
    VellumEngine.Time.timeScale = 0.5
    T.eq(VellumEngine.Time.timeScale, 0.5, "Time.timeScale is writable")
    VellumEngine.Time.timeScale = 1
    local hub = GameLib.hostLua.HostLuaDelegate.initstance
    local other = GameLib.hostLua.HostLuaDelegate.New()
    GameLib.hostLua.HostLuaDelegate.initstance = other
    local ticked = 0
    GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostTickCallBack(function() ticked = ticked + 1 end)
    other:setHost2LuaTickCallBack(0.1)
    T.eq(ticked, 1, "initstance is writable: it holds the new instance")
    GameLib.hostLua.HostLuaDelegate.initstance = hub

    -- A key of the script's own goes into the class table.
    Quillbase.Util.helperOfTheGame = 42
    T.eq(rawget(Quillbase.Util, "helperOfTheGame"), 42, "own key stored")
    T.done()
end
