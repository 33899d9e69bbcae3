-- A main script that fails on its first run: the failure line, the restart scene, and the
-- game runs again (the shipped entry scripts stay in place on the desktop). The failing run
-- changes an entry script, as a developer's fix would, so the restart does not wait.
-- expect-output: ######Game.lua####ERROR###lua文件出错,删除解压重启#####
-- expect-output: first run fails on purpose
local T = require "testkit"
local marker = VellumEngine.Application.persistentDataPath .. "/restart-marker"

function Start(root)
    if not System.IO.File.Exists(marker) then
        System.IO.Directory.CreateDirectory(VellumEngine.Application.persistentDataPath)
        System.IO.File.WriteAllText(marker, "1")
        System.IO.File.WriteAllText(Quillbase.Util.DataPath .. "gamelua/GameConfig.lua", "-- fixed")
        error("first run fails on purpose")
    end
    T.ok(VellumEngine.GameObject.Find("loadingCanvas") ~= nil, "the loading canvas survived the restart")
    T.ok(System.IO.File.Exists(Quillbase.Util.DataPath .. "gamelua/Game.lua"), "shipped Game.lua kept")
    T.eq(root.name, "Driver", "a new boot object")
    T.done()
end
