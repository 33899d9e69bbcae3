-- A first run on the emulated Android platform: the content comes out of the package into
-- the version folder below the persistent data directory, then the scripts start.
-- args: --platform android
-- file: res/data.txt <<< resource text
-- expect-output: 正在解包文件:>jar:file://
-- expect-output: /assets/res/data.txt
local T = require "testkit"
local Util, File = Quillbase.Util, System.IO.File

function Start(root)
    local app = VellumEngine.Application
    T.eq(app.platform, 11, "Android")
    T.eq(Util.DataPath, app.persistentDataPath .. "/1_0_0/", "data folder")
    T.eq(Util.AppContentPath(), "jar:file://" .. app.dataPath .. "!/assets/", "content location")
    T.eq(app.streamingAssetsPath, "jar:file://" .. app.dataPath .. "!/assets", "packaged content directory")
    T.ok(app.dataPath:find("/packages/", 1, true) ~= nil, "the package below the persistent folder")
    T.eq(File.ReadAllText(Util.DataPath .. "res/data.txt"), "resource text\n", "a listed resource")
    T.ok(File.Exists(Util.DataPath .. "files.txt"), "the list")
    T.ok(File.Exists(Util.DataPath .. "gamelua/Game.lua"), "the main script")
    T.eq(VellumEngine.Application.targetFrameRate, 30, "the installer's frame rate")
    T.done()
end
