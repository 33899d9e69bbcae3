-- The effects as a game calls them: ScreenShot's class-level methods and fields,
-- BlurBackground on a camera, SceneLightMgr's fields and the global values they send.
-- args: --screen 1280x720
-- expect-output: [info] 1280  h:720
-- needs: rendering
local T = require "testkit"
local E = VellumEngine

function Start()
    E.GameObject.Find("loadingCanvas"):SetActive(false)
    local go = E.GameObject.New("Cam")
    local cam = go:AddComponent(E.Camera)
    cam.clearFlags = E.CameraClearFlags.SolidColor
    cam.backgroundColor = Color.New(1, 1, 1, 1)

    local bc, gb, sp = E.Shader.Find("Fx/BlendColor"), E.Shader.Find("Fx/DiagonalBlur"), E.Shader.Find("Fx/SampleCopy")
    T.ok(bc and gb and sp, "the demo content's shaders")
    T.eq(ScreenShot.bc, nil, "empty slot at start")
    local instance = ScreenShot.New()
    T.ok(instance ~= nil, "an instance can be made")
    ScreenShot.setup(bc, gb, sp)
    T.eq(ScreenShot.gb, gb, "setup fills the slots")

    local shot = ScreenShot.GenerateBlurBlendColorScreenShot(cam, Color.New(0, 0, 1, 0.5))
    T.eq(shot.width, 640, "half width")
    T.eq(shot.height, 360, "half height")
    local shot2 = ScreenShot.GenerateBlurBlendColorScreenShot(cam, Color.New(0, 0, 1, 0.5), 0)
    T.eq(shot2.width, 640, "with a spread range")
    T.raises(function() ScreenShot.GenerateBlurBlendColorScreenShot(cam) end,
        "invalid arguments to method: ScreenShot.GenerateBlurBlendColorScreenShot")
    T.raises(function() ScreenShot.GenerateBlurBlendColorScreenShot(cam, Color.New(0, 0, 0, 1), 1, 2) end,
        "invalid arguments to method: ScreenShot.GenerateBlurBlendColorScreenShot")
    T.raises(function() ScreenShot.GenerateBlurBlendColorScreenShot(nil, Color.New(0, 0, 0, 1)) end, "camera")
    E.Object.Destroy(shot)

    ScreenShot.sp = nil
    T.eq(ScreenShot.GenerateBlurBlendColorScreenShot(cam, Color.New(0, 0, 0, 1)), nil, "an empty slot: nothing")
    ScreenShot.sp = sp

    local picture = ScreenShot.CaptureCamera(cam)
    T.eq(picture.width, 1280, "capture width")
    T.eq(picture.format, E.TextureFormat.RGB24, "capture format")
    T.near(picture:GetPixel(5, 5).g, 1, 0.01, "capture pixels")

    local blur = go:AddComponent(BlurBackground)
    T.eq(blur._SpreadRange, 0, "initial spread")
    T.near(blur._BlendColor.a, 0.5, 1e-6, "initial blend alpha")
    T.eq(blur:Init(sp, gb, bc), true, "Init with the three shaders")
    T.eq(blur:Init(sp, nil, bc), false, "Init without a blur shader")
    blur._SpreadRange = 3
    T.eq(blur._SpreadRange, 3, "spread writes")
    T.ok(tostring(blur):find("BlurBackground"), "text form")
    T.ok(go:GetComponent(BlurBackground) == blur, "equality")
    -- Registered before the engine's classes, it still has what every behaviour has.
    T.eq(blur.enabled, true, "inherited property")
    T.eq(blur.gameObject, go, "inherited component property")
    blur.enabled = false
    T.eq(blur.enabled, false, "inherited setter")
    blur.enabled = true

    local light = E.GameObject.New("Light"):AddComponent(SceneLightMgr)
    T.eq(light._FogEnable, true, "fog on at start")
    T.eq(light._FogEnd, 50, "fog end")
    light._AmbientIntensity = 0.5
    light._Ambient = Color.New(1, 1, 1, 1)
    coroutine.start(function()
        coroutine.step(1)
        T.near(E.Shader.GetGlobalColor("_Ambient").a, 0.5, 1e-6, "ambient alpha scaled")
        T.near(E.Shader.GetGlobalFloat("_FogIncrease"), 1 / 38, 1e-6, "fog increase")
        T.eq(E.RenderTexture.GetTemporary ~= nil, true, "pool reachable")
        T.done()
    end)
end
