-- Just below 16:9 the loading canvas matches the screen width.
-- args: --screen 1919x1080
local T = require "testkit"
function Start()
    local canvas = VellumEngine.GameObject.Find("loadingCanvas")
    T.eq(canvas:GetComponent(VellumEngine.UI.CanvasScaler).matchWidthOrHeight, 0, "match factor")
    local bg = Quillbase.Util.Child(canvas, "loadingView/bgImg")
    T.ok(bg.activeSelf, "background shown after the first picture loaded")
    local sprite = bg:GetComponent(VellumEngine.UI.Image).sprite
    T.ok(sprite ~= nil, "background sprite")
    T.done()
end
