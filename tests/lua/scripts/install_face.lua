-- The installer's script face: UnLuaZip with one or two arguments (an archive made with
-- Debian's zip) and its failures as script errors; the running script host stays the only one.
local T = require "testkit"
local tmp = os.getenv("QB_TEST_TMP")
local File, Directory = System.IO.File, System.IO.Directory

function Start(root)
    local gm = root:GetComponent(Quillbase.GameManager)
    T.ok(gm ~= nil, "the installer sits on the boot object")
    T.eq(Quillbase.GameManager.New, nil, "no New")
    local name = "invalid arguments to method: Quillbase.GameManager.UnLuaZip"
    T.raises(function() gm:UnLuaZip() end, name)
    T.raises(function() gm:UnLuaZip("a.zip", "dir", "extra") end, name)
    T.raises(function() gm:CheckExtractResource(1) end, "invalid arguments to method: Quillbase.GameManager.CheckExtractResource")
    T.raises(function() gm:UnLuaZip(tmp .. "/missing.zip") end, tmp .. "/missing.zip")

    Directory.CreateDirectory(tmp .. "/src/sub")
    File.WriteAllText(tmp .. "/src/sub/inner.txt", "inner text")
    File.WriteAllText(tmp .. "/src/top.txt", "top text")
    Directory.CreateDirectory(tmp .. "/drop")
    T.eq(os.execute("cd '" .. tmp .. "/src' && zip -q -r '" .. tmp .. "/drop/pack.zip' sub top.txt"), 0, "zip made the archive")

    local first = Quillbase.LuaManager.instance
    gm:UnLuaZip(tmp .. "/drop/pack.zip")
    T.eq(File.ReadAllText(tmp .. "/drop/sub/inner.txt"), "inner text", "one argument: into the archive's folder")
    T.eq(File.ReadAllText(tmp .. "/drop/top.txt"), "top text", "top-level entry")
    T.ok(Quillbase.LuaManager.instance == first, "and no second script host")

    gm:UnLuaZip(tmp .. "/drop/pack.zip", tmp .. "/elsewhere/deeper")
    T.eq(File.ReadAllText(tmp .. "/elsewhere/deeper/sub/inner.txt"), "inner text", "two arguments, no trailing slash")
    T.done()
end
