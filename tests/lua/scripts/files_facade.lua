-- FileLoaderManager through the script API, against the local HTTP test server: a ".zip"
-- download unpacked into the local folder, two downloads side by side on one facade, text
-- loads, UnZipResource, a runner whose object was destroyed, and the errors of wrong calls.
-- served-zip: pack.zip <<< a/b/c.txt=deep | top.txt=top | empty/
-- served: note.txt <<< a note
-- frames: 900
local T = require "testkit"
local File, Directory = System.IO.File, System.IO.Directory
local base = "http://127.0.0.1:" .. tostring(os.getenv("QB_HTTP_PORT"))
local tmp = os.getenv("QB_TEST_TMP")

local R = T.recorder()
local rec, calls = R.rec, R.calls

local function run(root)
    T.eq(tostring(FileLoaderManager), "FileLoaderManager", "registered in the global module")
    T.raises(function() FileLoaderManager.New() end, "invalid arguments to ctor method: FileLoaderManager.New")
    T.raises(function() FileLoaderManager.New("a", "b") end, "invalid arguments to ctor method: FileLoaderManager.New")

    local dl = tmp .. "/dl"
    local m = FileLoaderManager.New(dl)
    T.raises(function() m:DownloadFile("only the url") end, "invalid arguments to method: FileLoaderManager.DownloadFile")
    T.raises(function() m:DownloadFile("u", "f", nil, nil, nil, nil, "one too many") end,
        "invalid arguments to method: FileLoaderManager.DownloadFile")
    T.raises(function() m:LoadWWWText() end, "invalid arguments to method: FileLoaderManager.LoadWWWText")
    T.raises(function() m:SetLocalPath() end, "invalid arguments to method: FileLoaderManager.SetLocalPath")
    T.raises(function() m:UnZipResource("x.zip") end, "invalid arguments to method: FileLoaderManager.UnZipResource")
    T.ok(IsNil(m.runner), "no runner before the first request")

    -- Two downloads side by side, each with its own callbacks and target; the zip is
    -- unpacked into the local folder and deleted; the progress callback is never called.
    local t, u = { "first" }, { "second" }
    local zipSize = #File.ReadAllBytes(tmp .. "/www/pack.zip")
    m:DownloadFile(base .. "/pack.zip", "pack.zip", rec("S"), t, rec("F"), rec("P"))
    m:DownloadFile(base .. "/note.txt", "note.txt", rec("S2"), u, rec("F2"))
    T.eq(m.runner.gameObject, root, "the runner is the boot behaviour on the Driver object")
    T.eq(calls(3), "S(1, " .. tostring(t) .. ", 1, " .. zipSize .. ") S(1, " .. tostring(t) .. ", 2) " ..
        "S2(1, " .. tostring(u) .. ", 1, 6)", "download callbacks")
    T.eq(File.ReadAllText(dl .. "/a/b/c.txt"), "deep", "nested entry")
    T.eq(File.ReadAllText(dl .. "/top.txt"), "top", "top entry")
    T.ok(Directory.Exists(dl .. "/empty"), "folder entry")
    T.ok(not File.Exists(dl .. "/pack.zip"), "archive deleted")
    T.eq(File.ReadAllText(dl .. "/note.txt"), "a note", "plain file stored")

    m:DownloadFile(base .. "/_/status/404", "gone.bin", rec("S"), "t", rec("F"))
    T.eq(calls(1), "F(1, t, 404 Not Found)", "failed download")

    -- Text loads: the text, or nothing after the target on failure.
    m:LoadWWWText(base .. "/note.txt", rec("D"), "v")
    m:LoadWWWText(base .. "/none.txt", rec("D2"), "w")
    T.eq(calls(2), "D(1, v, a note) D2(1, w)", "text loads")

    -- A runner set by the script; its object destroyed in the frame that started a
    -- download: no callback. The next request goes back to the Driver.
    local other = VellumEngine.GameObject.New("Other")
    local camera = other:AddComponent(VellumEngine.Camera)
    m.runner = camera
    T.eq(m.runner, camera, "runner set")
    m:DownloadFile(base .. "/note.txt", "never.txt", rec("S3"), "x", rec("F3"))
    VellumEngine.Object.Destroy(other)
    coroutine.step(5)
    T.eq(table.concat(R.log, " "), "", "nothing reported once the runner is gone")
    T.ok(not File.Exists(dl .. "/never.txt"), "nothing stored")
    T.ok(IsNil(m.runner), "the destroyed runner reads as nil")
    m:DownloadFile(base .. "/note.txt", "again.txt", rec("S4"), "y")
    T.eq(m.runner.gameObject, root, "back on the Driver")
    T.eq(calls(1), "S4(1, y, 1, 6)", "download after the fallback")

    -- UnZipResource runs to its end inside the call.
    m:UnZipResource("x.zip", nil, "", rec("Z"), "z")
    m:UnZipResource("x.zip", "", "", rec("Z"), "z")
    m:UnZipResource("copy.zip", tmp .. "/www/pack.zip", tmp .. "/unz", rec("Z"), "z")
    T.eq(table.concat(R.log, " "), "Z(z, 2, 压缩文件不存在: ) Z(z, 2, 压缩文件路径为空！) Z(z, 1)", "UnZipResource reports")
    R.clear()
    T.eq(File.ReadAllText(tmp .. "/unz/a/b/c.txt"), "deep", "resource unpacked")
    T.ok(not File.Exists(tmp .. "/unz/copy.zip"), "copy deleted")
    T.ok(File.Exists(tmp .. "/www/pack.zip"), "source kept")
end

function Start(root)
    coroutine.start(function()
        run(root)
        T.done()
    end)
end
