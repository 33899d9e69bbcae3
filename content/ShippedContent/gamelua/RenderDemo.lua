-- What the demo game draws: a camera over a few coloured sprites that turn, and a lit,
-- fogged floor and cube; after a few seconds the camera's image is blurred and tinted.
local E = VellumEngine
local print = Quillbase.Util.Log

local RenderDemo = {}

-- A sprite of one colour with a darker rim, w x h pixels (100 pixels a world unit).
local function ColouredSprite(r, g, b, w, h)
    local tex = E.Texture2D.New(w, h)
    for y = 0, h - 1 do
        for x = 0, w - 1 do
            local rim = (x < 4 or y < 4 or x >= w - 4 or y >= h - 4) and 0.6 or 1
            tex:SetPixel(x, y, Color.New(r * rim, g * rim, b * rim, 1))
        end
    end
    tex:Apply()
    return E.Sprite.Create(tex, Rect.New(0, 0, w, h), Vector2.New(0.5, 0.5))
end

local function Lit(go, colour)
    local mat = E.Material.New(E.Shader.Find("Fx/SceneLit"))
    mat.color = colour
    go:GetComponent(E.MeshRenderer).sharedMaterial = mat
end

function RenderDemo.Start(blurAfterSeconds)
    local loading = E.GameObject.Find("loadingCanvas")
    if loading then loading:SetActive(false) end

    local camObject = E.GameObject.New("Main Camera")
    camObject.tag = "MainCamera"
    camObject.transform.position = Vector3.New(0, 2, -9)
    camObject.transform.eulerAngles = Vector3.New(10, 0, 0)
    local cam = camObject:AddComponent(E.Camera)
    cam.clearFlags = E.CameraClearFlags.SolidColor
    cam.backgroundColor = Color.New(0.55, 0.75, 0.9, 1)
    cam.fieldOfView = 50

    local light = E.GameObject.New("Scene Light"):AddComponent(SceneLightMgr)
    light._FogStart = 6
    light._FogEnd = 40
    light._FogColor1 = Color.New(0.55, 0.75, 0.9, 1)
    light._FogColor2 = Color.New(0.8, 0.85, 0.9, 1)
    light._FogVaryCenter = 0
    light._FogVaryRange = 6
    light._HarmoneyColor = Color.New(1, 0.95, 0.85, 1)

    local floor = E.GameObject.CreatePrimitive(E.PrimitiveType.Plane)
    floor.transform.localScale = Vector3.New(4, 1, 6)
    floor.transform.position = Vector3.New(0, -1, 18)
    Lit(floor, Color.New(0.45, 0.6, 0.35, 1))
    local cube = E.GameObject.CreatePrimitive(E.PrimitiveType.Cube)
    cube.transform.position = Vector3.New(2.5, 0, 6)
    cube.transform.localScale = Vector3.New(1.5, 1.5, 1.5)
    Lit(cube, Color.New(0.9, 0.5, 0.3, 1))

    local sprites = {}
    local colours = { {0.9, 0.2, 0.2}, {0.2, 0.8, 0.3}, {0.2, 0.4, 0.95}, {0.95, 0.85, 0.2} }
    for i, c in ipairs(colours) do
        local go = E.GameObject.New("Sprite " .. i)
        go.transform.position = Vector3.New(-3.3 + (i - 1) * 1.6, 1.2 + (i % 2) * 0.6, 2)
        local r = go:AddComponent(E.SpriteRenderer)
        r.sprite = ColouredSprite(c[1], c[2], c[3], 96, 96)
        r.sortingOrder = i
        sprites[i] = go
    end

    local started = E.Time.time
    local blurred = false
    UpdateBeat:Add(function()
        local t = E.Time.time - started
        for i, go in ipairs(sprites) do
            go.transform.eulerAngles = Vector3.New(0, 0, t * 40 * (i % 2 == 0 and 1 or -1))
        end
        cube.transform.eulerAngles = Vector3.New(20, t * 30, 0)
        if not blurred and t >= blurAfterSeconds then
            blurred = true
            local blur = camObject:AddComponent(BlurBackground)
            local ok = blur:Init(E.Shader.Find("Fx/SampleCopy"), E.Shader.Find("Fx/DiagonalBlur"), E.Shader.Find("Fx/BlendColor"))
            blur._SpreadRange = 6
            blur._BlendColor = Color.New(0.1, 0.1, 0.2, 0.35)
            print("the camera's image is blurred now (" .. (ok and "effect ready" or "no image effects here") .. ")")
        end
    end)
    print("render demo: camera, four sprites, a lit floor and cube in fog; the blur comes after " .. blurAfterSeconds .. " s")
end

return RenderDemo
