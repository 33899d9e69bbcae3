-- The SDK bridge on the emulated Android platform: the same answers, but they travel
-- through the engine's message mechanism and reach callToVellum in a later frame.
-- args: --platform android
-- expect-output: ucall:1,abc
local T = require "testkit"

local answers = {}
function callToVellum(text) answers[#answers + 1] = { text = text, frame = VellumEngine.Time.frameCount } end

function Start(root)
    local sdk = root:GetComponent(Quillbase.SDKManager)
    T.eq(Quillbase.AppConst.Version, "1.0.0", "the version came from ucall(4)")
    local asked = VellumEngine.Time.frameCount
    T.eq(sdk:ucall(1, "abc"), "abc", "code 1 returns its data at once")
    T.eq(sdk:ucall(201, 'q"'), "", "code 201")
    T.eq(sdk:ucall(9), "iphoneXX", "code 9")
    T.eq(#answers, 0, "no answer before the next frame")
    coroutine.start(function()
        coroutine.step(3)
        T.eq(#answers, 2, "two answers, once each")
        if answers[1] then
            T.eq(answers[1].text, '{"code":"1","data":"test"}', "answer of 1")
            T.ok(answers[1].frame > asked, "in a later frame")
        end
        if answers[2] then T.eq(answers[2].text, '{"code":"201","data":"q\\",q\\""}', "answer of 201, escaped") end
        T.done()
    end)
end
