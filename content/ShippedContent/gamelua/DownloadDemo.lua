-- DownloadDemo: a download with progress from an HTTP server, for example the local test
-- server serving some folder (python3 tests/support/http_server.py --root FOLDER --port 8000):
--   DownloadDemo.Start("http://127.0.0.1:8000/big.bin")
-- The file goes into downloads/ of the persistent data folder. The transfer reads 1024-byte chunks
-- and holds up the frame loop until it ends; each new whole percentage is printed, then
-- the outcome. A ".zip" file is unpacked next to itself and deleted.
local Util = Quillbase.Util
local print = Util.Log

local DownloadDemo = { percents = {}, outcome = nil }

local function fileSize(path)
    local f = io.open(path, "rb")
    if not f then return 0 end
    local size = f:seek("end")
    f:close()
    return size
end

-- Downloads url; returns "stored", "unpacked" or "failed" once the transfer has ended.
function DownloadDemo.Start(url)
    local name = url:match("([^/?#]+)[?#]?[^/]*$") or "download.bin"
    local folder = VellumEngine.Application.persistentDataPath .. "/downloads"
    System.IO.Directory.CreateDirectory(folder)
    local request = { url = url, path = folder .. "/" .. name }  -- comes back with every callback
    DownloadDemo.percents, DownloadDemo.outcome = {}, nil
    print("[DownloadDemo] downloading " .. url .. " to " .. request.path)

    local function onSuccess(_, r, code)
        if code == 1 then
            DownloadDemo.outcome = "stored"
            print("[DownloadDemo] stored " .. fileSize(r.path) .. " bytes at " .. r.path)
        else  -- 2: a ".zip" file was unpacked and deleted
            DownloadDemo.outcome = "unpacked"
            print("[DownloadDemo] unpacked into " .. folder)
        end
    end
    local function onFailure(_, r, message)
        DownloadDemo.outcome = "failed"
        print("[DownloadDemo] failed to download " .. r.url .. ": " .. message)
    end
    -- Every percentage arrives once; a line at least ten points after the last one (and at
    -- 100) keeps the terminal readable.
    local lastPrinted = 0
    local function onProgress(_, _, percent)
        DownloadDemo.percents[#DownloadDemo.percents + 1] = percent
        if percent >= lastPrinted + 10 or percent == 100 then
            lastPrinted = percent
            print(string.format("[DownloadDemo] %3d%%", percent))
        end
    end
    FileLoader.New():DownloadFileWithProgress(url, request.path, onSuccess, request, onFailure, onProgress)
    return DownloadDemo.outcome
end

return DownloadDemo
