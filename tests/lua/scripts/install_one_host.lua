-- The installer's calls from a running game do their installation work and no more: the
-- script host that runs this script stays the only one, and the main script runs once,
-- however often and however deep the calls come (a Start that unpacks an archive used to
-- start a host whose Start unpacked it again, until the stack ran out).
-- file: gamelua/GameScene.lua <<< -- the scene script
-- file: gamelua/GameConfig.lua <<< -- the configuration script
-- file: files.txt <<< lua/binding.lua
local T = require "testkit"
local tmp = os.getenv("QB_TEST_TMP")
local File, Directory = System.IO.File, System.IO.Directory
local startsFile = tmp .. "/starts"

-- Every VM runs this script afresh, so the count of Starts lives in a file.
local function starts()
    local f = io.open(startsFile, "r")
    if not f then return 0 end
    local n = 0
    for _ in f:lines() do n = n + 1 end
    f:close()
    return n
end

local host
local frames = 0

function Start(root)
    local f = io.open(startsFile, "a")
    f:write("start\n")
    f:close()
    host = Quillbase.LuaManager.instance
    local gm = root:GetComponent(Quillbase.GameManager)

    Directory.CreateDirectory(tmp .. "/src/sub")
    File.WriteAllText(tmp .. "/src/sub/inner.txt", "inner text")
    Directory.CreateDirectory(tmp .. "/drop")
    T.eq(os.execute("cd '" .. tmp .. "/src' && zip -q -r '" .. tmp .. "/drop/pack.zip' sub"), 0, "zip made the archive")

    gm:UnLuaZip(tmp .. "/drop/pack.zip")
    T.eq(File.ReadAllText(tmp .. "/drop/sub/inner.txt"), "inner text", "UnLuaZip unpacks the archive")
    gm:UnLuaZip(tmp .. "/drop/pack.zip", tmp .. "/other")
    T.eq(File.ReadAllText(tmp .. "/other/sub/inner.txt"), "inner text", "UnLuaZip unpacks into the folder given")
    gm:UnZipResource()
    gm:CheckExtractResource()
    gm:CheckExtractGameLua()
    gm:OnResourceInited()

    T.ok(Quillbase.LuaManager.instance == host, "the script host is still the one running this script")
    T.eq(starts(), 1, "the main script's Start ran once")
    local pipe = io.popen("find '" .. tmp .. "' -name '*.installing'")
    T.eq(pipe:read("*a"), "", "no half-written file is left behind")
    pipe:close()
end

function gameTick()
    frames = frames + 1
    if frames < 10 then return end
    -- Routines the calls started have ended by now.
    T.ok(Quillbase.LuaManager.instance == host, "ten frames on, the same script host")
    T.eq(starts(), 1, "ten frames on, the main script has still run once")
    T.done()
end
