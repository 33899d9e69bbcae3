-- The rendering classes as a game uses them: a camera into a render texture, a blit
-- through a content shader, pixels read back, the temporary pool, and the refusals.
-- args: --screen 320x180
-- file: shaders/Test/Tint.shader <<< #vertex
-- file: shaders/Test/Tint.shader <<< #version 300 es
-- file: shaders/Test/Tint.shader <<< in vec3 qb_Position; in vec2 qb_TexCoord; out vec2 uv;
-- file: shaders/Test/Tint.shader <<< void main() { uv = qb_TexCoord; gl_Position = vec4(qb_Position, 1.0); }
-- file: shaders/Test/Tint.shader <<< #fragment
-- file: shaders/Test/Tint.shader <<< #version 300 es
-- file: shaders/Test/Tint.shader <<< precision mediump float; uniform sampler2D _MainTex; uniform vec4 _Color;
-- file: shaders/Test/Tint.shader <<< in vec2 uv; out vec4 o;
-- file: shaders/Test/Tint.shader <<< void main() { o = texture(_MainTex, uv) * _Color; }
-- needs: rendering
local T = require "testkit"
local E = VellumEngine

function Start()
    T.ok(E.SystemInfo.supportsRenderTextures, "render textures")
    T.ok(E.SystemInfo.supportsImageEffects, "image effects")

    local go = E.GameObject.New("Cam")
    go.tag = "MainCamera"
    local cam = go:AddComponent(E.Camera)
    T.eq(E.Camera.main, cam, "Camera.main by its tag")
    T.eq(E.Camera.allCameras[1], cam, "all cameras, by depth (the loading camera is deeper)")
    cam.clearFlags = E.CameraClearFlags.SolidColor
    cam.backgroundColor = Color.New(1, 0.5, 0, 1)
    T.eq(cam.pixelWidth, 320, "pixel width of the screen")

    local rt = E.RenderTexture.New(64, 32, 16)
    cam.targetTexture = rt
    T.eq(cam.pixelHeight, 32, "pixel height of the target")
    cam:Render()
    cam.targetTexture = nil

    local shader = E.Shader.Find("Test/Tint")
    T.ok(shader ~= nil and shader.isSupported, "content shader found and supported")
    T.eq(E.Shader.Find("Test/Missing"), nil, "a missing shader is nil")
    local mat = E.Material.New(shader)
    mat:SetColor("_Color", Color.New(0.5, 1, 1, 1))
    T.eq(mat.passCount, 1, "pass count")
    T.near(mat:GetColor("_Color").r, 0.5, 1e-6, "colour reads back")

    local tmp = E.RenderTexture.GetTemporary(64, 32)
    E.Graphics.Blit(rt, tmp, mat)
    E.RenderTexture.active = tmp
    local tex = E.Texture2D.New(64, 32, E.TextureFormat.RGB24, false)
    tex:ReadPixels(Rect.New(0, 0, 64, 32), 0, 0)
    tex:Apply()
    E.RenderTexture.active = nil
    E.RenderTexture.ReleaseTemporary(tmp)
    local c = tex:GetPixel(10, 10)
    T.near(c.r, 0.5, 0.01, "tinted red")
    T.near(c.g, 0.5, 0.01, "tinted green")
    T.near(c.b, 0, 0.01, "tinted blue")
    T.ok(#tex:EncodeToPNG() > 8, "PNG bytes")

    E.Shader.SetGlobalFloat("_Fog", 0.25)
    T.eq(E.Shader.GetGlobalFloat("_Fog"), 0.25, "global float")

    T.raises(function() E.Texture2D.New(0, 0) end, "Texture2D: invalid size 0 x 0")
    T.raises(function() E.RenderTexture.GetTemporary(1, 99999) end, "invalid size 1 x 99999")
    T.raises(function() E.Graphics.Blit() end, "invalid arguments to method: VellumEngine.Graphics.Blit")

    local quad = E.GameObject.CreatePrimitive(E.PrimitiveType.Quad)
    T.eq(#quad:GetComponent(E.MeshFilter).mesh.vertices, 4, "a quad has four corners")
    quad:GetComponent(E.MeshRenderer).material.color = Color.New(1, 0, 0, 1)
    quad.transform.position = Vector3.New(0, 0, 5)  -- in front of the camera at the origin
    E.GameObject.Find("loadingCanvas"):SetActive(false)

    coroutine.start(function()
        coroutine.step(2)
        -- The finished frame: the orange background with the red quad in the middle.
        local screen = E.ScreenCapture.CaptureScreenshotAsTexture()
        T.eq(screen.width, 320, "screen capture width")
        local edge, middle = screen:GetPixel(5, 5), screen:GetPixel(160, 90)
        T.near(edge.g, 0.5, 0.01, "background")
        T.near(middle.g, 0, 0.01, "the quad")
        T.near(middle.r, 1, 0.01, "the quad's own colour")
        T.done()
    end)
end
