-- A game that ships no loading picture gets a plain dark loading screen, not the checkered
-- placeholder, and one console line naming the picture looked for; hiding the loading
-- canvas takes it away.
-- args: --screen 320x180
-- expect-output: [info] No loading picture at
-- expect-output: loading1.jpg
-- needs: rendering
local T = require "testkit"
local E = VellumEngine

local function isDark(c) return c.r < 0.15 and c.g < 0.15 and c.b < 0.15 end

function Start()
    coroutine.start(function()
        coroutine.step(2)
        local screen = E.ScreenCapture.CaptureScreenshotAsTexture()
        local first = screen:GetPixel(0, 0)
        T.ok(isDark(first), "a dark background")
        for _, p in ipairs({{1, 0}, {0, 1}, {37, 23}, {160, 90}, {319, 179}}) do
            local c = screen:GetPixel(p[1], p[2])
            T.near(c.r, first.r, 0.01, "plain, not checkered, at " .. p[1] .. "," .. p[2])
            T.near(c.b, first.b, 0.01, "plain blue at " .. p[1] .. "," .. p[2])
        end
        local canvas = E.GameObject.Find("loadingCanvas")
        T.ok(canvas ~= nil, "the loading canvas")
        canvas:SetActive(false)
        T.done()
    end)
end
