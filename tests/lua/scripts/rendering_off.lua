-- Without a graphics driver the game runs on: no rendering, the effects refuse politely.
-- env: LIBGL_DRIVERS_PATH=/nonexistent-quillbase-drivers
-- env: EGL_LOG_LEVEL=fatal
-- expect-output: [warning] Rendering is off:
-- expect-output: [info] 111111111111
local T = require "testkit"
local E = VellumEngine

function Start()
    T.eq(E.SystemInfo.supportsRenderTextures, false, "no render textures")
    T.eq(E.SystemInfo.supportsImageEffects, false, "no image effects")
    local cam = E.GameObject.New("Cam"):AddComponent(E.Camera)
    cam:Render()
    local shader = E.Shader.Find("Fx/DiagonalBlur")
    T.ok(shader ~= nil and not shader.isSupported, "a shader that cannot run here")
    ScreenShot.setup(shader, shader, shader)
    T.eq(ScreenShot.GenerateBlurBlendColorScreenShot(cam, Color.New(0, 0, 0, 1)), nil, "no screenshot")
    local blur = cam.gameObject:AddComponent(BlurBackground)
    T.eq(blur:Init(shader, shader, shader), false, "no image effects to set up")
    local tex = E.Texture2D.New(4, 4)
    tex:SetPixel(1, 1, Color.New(1, 0, 0, 1))
    tex:Apply()
    T.eq(tex:GetPixel(1, 1).r, 1, "textures still hold their pixels")
    local rt = E.RenderTexture.GetTemporary(16, 16)
    E.Graphics.Blit(tex, rt)
    E.RenderTexture.ReleaseTemporary(rt)
    coroutine.start(function()
        coroutine.step(3)
        T.done()
    end)
end
