-- At 16:9 the loading canvas matches the screen height.
-- args: --screen 1920x1080
local T = require "testkit"
function Start()
    local canvas = VellumEngine.GameObject.Find("loadingCanvas")
    T.eq(canvas:GetComponent(VellumEngine.UI.CanvasScaler).matchWidthOrHeight, 1, "match factor")
    T.eq(VellumEngine.Screen.width, 1920, "screen width")
    T.done()
end
