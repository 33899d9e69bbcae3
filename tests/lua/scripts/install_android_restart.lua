-- On Android the failure path deletes the installed entry scripts; the new boot's installer
-- copies them out of the package again and the game runs.
-- args: --platform android
-- expect-output: ######Game.lua####ERROR###lua文件出错,删除解压重启#####
-- expect-output: ######删除文件#####
-- expect-output: 正在解包文件:>jar:file://
local T = require "testkit"
local File = System.IO.File
local marker = VellumEngine.Application.persistentDataPath .. "/failed-once"

function Start(root)
    if not File.Exists(marker) then
        File.WriteAllText(marker, "1")
        error("first start fails on purpose")
    end
    local data = Quillbase.Util.DataPath
    for _, name in ipairs({ "gamelua/Game.lua", "gamelua/GameScene.lua", "gamelua/GameConfig.lua" }) do
        T.ok(File.Exists(data .. name), name .. " installed again")
    end
    T.eq(root.name, "Driver", "a new boot object")
    T.done()
end
