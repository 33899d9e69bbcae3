-- FileLoader through the script API, against the local HTTP test server: the download with
-- progress of 2500 bytes (41, 82, 100), a text-load callback that raises, ".ZIP" left
-- packed, an empty target, UnZip's raised texts, a runner whose object was destroyed, and
-- the errors of wrong calls.
-- served-zip: pack.zip <<< a.txt=one
-- served: hi.txt <<< hi
-- expect-output: boom from the text callback
-- frames: 900
local T = require "testkit"
local File = System.IO.File
local base = "http://127.0.0.1:" .. tostring(os.getenv("QB_HTTP_PORT"))
local tmp = os.getenv("QB_TEST_TMP")

local R = T.recorder()
local rec, calls = R.rec, R.calls

local function run(root)
    T.eq(tostring(FileLoader), "FileLoader", "registered in the global module")
    T.raises(function() FileLoader.New("a", "b") end, "invalid arguments to ctor method: FileLoader.New")
    local f = FileLoader.New()
    local runner = Quillbase.LuaManager.instance
    T.raises(function() f:UnZip() end, "invalid arguments to method: FileLoader.UnZip")
    T.raises(function() f:DownloadFileWithProgress("only the url") end,
        "invalid arguments to method: FileLoader.DownloadFileWithProgress")
    T.raises(function() f:LoadWWWText(runner, "u") end, "invalid arguments to method: FileLoader.LoadWWWText")
    T.raises(function() f:DownloadFileAsync(runner, "u", "f", nil) end, "invalid arguments to method: FileLoader.DownloadFileAsync")

    -- The blocking download: everything is reported before the call returns.
    local target = { "t" }
    local t = tostring(target)
    f:DownloadFileWithProgress(base .. "/_/slow?size=2500&chunk=700&delay=0", tmp .. "/p.bin", rec("S"), target,
        rec("F"), rec("P"), 5)
    T.eq(table.concat(R.log, " "), "P(1, " .. t .. ", 41) P(1, " .. t .. ", 82) P(1, " .. t .. ", 100) S(1, " .. t .. ", 1, 0)",
        "progress download")
    R.clear()
    T.eq(#File.ReadAllBytes(tmp .. "/p.bin"), 2500, "file written")
    f:DownloadFileWithProgress("file://" .. tmp .. "/p.bin", tmp .. "/q.bin", rec("S"), "t", rec("F"))
    T.eq(table.concat(R.log, " "), "F(1, t, not an http:// or https:// URL: file://" .. tmp .. "/p.bin)", "file URL")
    R.clear()
    T.ok(not File.Exists(tmp .. "/q.bin"), "no file for a file URL")

    -- A text callback that raises is called once more, without the text.
    f:LoadWWWText(runner, base .. "/hi.txt", "", function(...)
        rec("D")(...)
        if select("#", ...) == 3 then error("boom from the text callback") end
    end, "t")
    T.eq(calls(2), "D(1, t, hi) D(1, t)", "raising text callback")

    -- Upper-case ZIP stays packed; an empty target stores nothing.
    local zipSize = #File.ReadAllBytes(tmp .. "/www/pack.zip")
    f:DownloadFileAsync(runner, base .. "/pack.zip", tmp .. "/z/PACK.ZIP", rec("S"), "t", rec("F"), 3)
    T.eq(calls(1), "S(1, t, 1, " .. zipSize .. ")", ".ZIP download")
    T.ok(File.Exists(tmp .. "/z/PACK.ZIP") and not File.Exists(tmp .. "/z/a.txt"), "not unpacked")
    f:DownloadFileAsync(runner, base .. "/pack.zip", "", rec("S"), "t")
    T.eq(calls(1), "S(1, t, 1, 0)", "empty target")
    f:DownloadFileAsync(runner, base .. "/pack.zip", tmp .. "/y/pack.zip", rec("S"), "t", rec("F"))
    T.eq(calls(2), "S(1, t, 1, " .. zipSize .. ") S(1, t, 2)", ".zip download")
    T.eq(File.ReadAllText(tmp .. "/y/a.txt"), "one", "unpacked next to the archive")

    T.raises(function() f:UnZip("") end, "压缩文件不能为空！")
    T.raises(function() f:UnZip(tmp .. "/none.zip") end, "压缩文件不存在！")

    -- A runner whose object is destroyed in the frame that started the download.
    local go = VellumEngine.GameObject.New("Doomed")
    local camera = go:AddComponent(VellumEngine.Camera)
    f:DownloadFileAsync(camera, base .. "/hi.txt", tmp .. "/never.txt", rec("S"), "t", rec("F"))
    VellumEngine.Object.Destroy(go)
    coroutine.step(5)
    T.eq(table.concat(R.log, " "), "", "no callback once the runner is gone")
    T.ok(not File.Exists(tmp .. "/never.txt"), "nothing stored")
    T.raises(function() f:DownloadFileAsync(camera, base .. "/hi.txt", tmp .. "/x.txt", rec("S"), "t") end,
        "FileLoader: the request needs a runner")
    T.raises(function() f:LoadWWWText(nil, base .. "/hi.txt", "") end, "FileLoader: the request needs a runner")
end

function Start(root)
    coroutine.start(function()
        run(root)
        T.done()
    end)
end
