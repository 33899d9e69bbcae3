-- Textures a script drops without Release or Destroy are collected before memory runs out:
-- their handles tell the collector what they hold natively, and collecting one frees its
-- GL storage and pixels. A render texture with a depth buffer and a texture are made and
-- dropped every frame; resident memory stays near where it was.
-- frames: 400
-- needs: rendering
-- A sanitizer build keeps freed memory in its quarantine, which would read as growth here.
-- env: ASAN_OPTIONS=quarantine_size_mb=0
local T = require "testkit"
local E = VellumEngine

local function residentKiB()
    local f = io.open("/proc/self/status", "r")
    local text = f:read("*a")
    f:close()
    return tonumber(text:match("VmRSS:%s*(%d+)"))
end

function Start()
    coroutine.start(function()
        local start
        for frame = 1, 300 do
            local rt = E.RenderTexture.New(640, 360, 24)
            T.ok(rt:Create(), "created")
            local picture = E.Texture2D.New(640, 360)
            picture:Apply()
            if frame == 20 then start = residentKiB() end
            coroutine.step(1)
        end
        -- Each frame dropped about 3.5 MiB; kept, 300 frames would hold about 1 GiB.
        local grown = residentKiB() - start
        T.ok(grown < 96 * 1024, "resident memory grew by " .. grown .. " KiB")
        T.done()
    end)
end
