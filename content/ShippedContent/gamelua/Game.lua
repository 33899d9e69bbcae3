-- The demo game's main script. The shell runs it, then calls Start with the boot object.
local GameConfig = require "GameConfig"
local GameScene = require "GameScene"
local UIDemo = require "UIDemo"

local hub = GameLib.hostLua.HostLuaDelegate.initstance
local print = Quillbase.Util.Log
local scene

function Start(root)
    scene = GameScene.New(GameConfig, root)
    scene:ShowShell()

    hub:setLuaToHostTickCallBack(function(deltaTime) scene:OnTick(deltaTime) end)
    hub:setLuaToHostFixedCallBack(function() scene.fixedSteps = scene.fixedSteps + 1 end)
    hub:setLuaToHostLateCallBack(function() scene.lateSteps = scene.lateSteps + 1 end)
    hub:setLuaToHostAppPauseCallBack(function(paused) print(paused and "paused" or "resumed") end)

    if GameConfig.showFps then Quillbase.LuaManager.instance:showFPS(true) end
    require("RenderDemo").Start(GameConfig.blurAfterSeconds)
    UIDemo.Start()
    require("SceneDemo").Start()
    if GameConfig.serverHost then
        local NetDemo = require "NetDemo"
        NetDemo.Start(GameConfig.serverHost, GameConfig.serverPort)
    end
    if GameConfig.downloadUrl then
        local DownloadDemo = require "DownloadDemo"
        DownloadDemo.Start(GameConfig.downloadUrl)
    end
end

-- Called by the shell every frame, after the hub's tick.
local imagesPlaced = false
function gameTick(deltaTime)
    -- The link text is laid out in the first frame; its image goes in afterwards.
    if not imagesPlaced and VellumEngine.Time.frameCount > 1 then imagesPlaced = UIDemo.PlaceImages() > 0 end
end
