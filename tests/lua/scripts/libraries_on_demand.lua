-- The C libraries that a run may never call are opened by their first use, not at start-up:
-- a game pays only for what it uses. Read from the process's own memory map.
-- needs: rendering
local T = require "testkit"
local E = VellumEngine

local function mapped(name)
    local maps = io.open("/proc/self/maps", "r")
    if not maps then return nil end
    local text = maps:read("*a")
    maps:close()
    return text:find(name, 1, true) ~= nil
end

-- Rendering starts with the first picture wanted (headless, frames nobody reads are not
-- drawn); the others wait for their own first call.
-- Bullet is opened on first use on x86-64 only; on other processors the build links it.
local bulletOnFirstUse = E.SystemInfo.deviceModel == "x86_64"
local rendering = {"libEGL", "libGLESv2", "libGLdispatch"}
local others = {"libzip", "libcrypto", "libbz2", "libfreetype", "libpng", "libbrotli", "libcurl", "libSDL2"}
if bulletOnFirstUse then others[#others + 1] = "libBullet" end

function Start(root)
    for _, name in ipairs(rendering) do T.eq(mapped(name), false, name .. " at start") end
    for _, name in ipairs(others) do T.eq(mapped(name), false, name .. " at start") end
    coroutine.start(function()
        coroutine.step(3)
        for _, name in ipairs(rendering) do T.eq(mapped(name), false, name .. " after three frames nobody read") end
        for _, name in ipairs(others) do T.eq(mapped(name), false, name .. " after three frames") end
        local screen = E.ScreenCapture.CaptureScreenshotAsTexture()
        T.ok(screen ~= nil, "the screen, drawn for its reader")
        for _, name in ipairs(rendering) do T.eq(mapped(name), true, name .. " once a picture is wanted") end

        T.eq(Quillbase.Util.md5("abc"), "900150983cd24fb0d6963f7d28e17f72", "MD5")
        T.eq(mapped("libcrypto"), true, "libcrypto after the first MD5")

        -- An empty archive (its end record alone): libzip opens it and finds no entry.
        local package = os.tmpname()
        local f = assert(io.open(package, "wb"))
        f:write("PK\5\6" .. string.rep("\0", 18))
        f:close()
        local load = E.UrlLoad.New("jar:file://" .. package .. "!/assets/a.txt")
        coroutine.www(load)
        T.ok(load.error ~= nil and load.error ~= "", "no entry in the empty package")
        T.eq(mapped("libzip"), true, "libzip after the first jar: load")

        -- Physics: a body and a fall of a few fixed steps.
        local ball = E.GameObject.New("ball")
        ball:AddComponent(E.SphereCollider)
        ball:AddComponent(E.Rigidbody)
        T.eq(mapped("libBulletDynamics"), true, "Bullet after the first body")
        if not bulletOnFirstUse then print("Bullet is linked on " .. E.SystemInfo.deviceModel .. ": mapped from the start") end
        coroutine.step(3)
        T.ok(ball.transform.position.y < 0, "the body falls")

        os.remove(package)
        T.eq(E.SystemInfo.supportsRenderTextures, true, "rendering")
        T.done()
    end)
end
