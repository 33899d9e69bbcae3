-- Clipping, raw images, a canvas drawn through a camera and copies of UI relays, as a game
-- builds them through the script API and drives them with injected touches.
-- args: --screen 640x360
-- needs: rendering
local T = require "testkit"
local V = VellumEngine
local GameObject = V.GameObject
local UI = V.UI
local Input = V.Input

local function element(name, parent, x, y, w, h)
    local go = GameObject.New(name)
    local rt = go:AddComponent(V.RectTransform)
    rt:SetParent(parent.transform, false)
    rt.anchorMin = Vector2.New(0, 0)
    rt.anchorMax = Vector2.New(0, 0)
    rt.pivot = Vector2.New(0, 0)
    rt.sizeDelta = Vector2.New(w, h)
    rt.anchoredPosition = Vector2.New(x, y)
    return go
end

local clicks = {}
local function relay(go, name, style)
    go:AddComponent(UI.ClickArea)
    local trigger = go:AddComponent(TouchTrigger)
    trigger:setParamStyle(style or 0)
    trigger:setLuaCallback(function(_, target, e)
        clicks[#clicks + 1] = target
        if style == 2 then clicks.camera = e.pressEventCamera end
    end, name)
    return trigger
end

local function tap(x, y)
    Input.InjectTouchDown(x, y)
    Input.InjectTouchUp(x, y)
    coroutine.step(1)
end

local function taken()
    local text = table.concat(clicks, " ")
    for i = #clicks, 1, -1 do clicks[i] = nil end
    return text
end

local function pixel(x, y)
    local t = V.Texture2D.New(1, 1)
    t:ReadPixels(Rect.New(x, y, 1, 1), 0, 0)
    return t:GetPixel(0, 0)
end

function Start()
    local loading = GameObject.Find("loadingCanvas")
    if loading then loading:SetActive(false) end
    local root = GameObject.New("TestCanvas")
    root:AddComponent(UI.Canvas).sortingOrder = 20
    root:AddComponent(UI.GraphicRaycaster)

    -- A list clipped by a RectMask2D, and one by a Mask: rows that stick out take no taps.
    local list = element("List", root, 20, 20, 200, 100)
    list:AddComponent(UI.RectMask2D)
    relay(element("Row", list, 0, 60, 200, 100), "row")
    local round = element("Round", root, 300, 20, 100, 100)
    round:AddComponent(UI.Image)
    local mask = round:AddComponent(UI.Mask)
    T.eq(mask.showMaskGraphic, true, "a mask shows its graphic by default")
    mask.showMaskGraphic = false
    T.eq(mask.showMaskGraphic, false, "showMaskGraphic")
    relay(element("Masked", round, 0, 60, 100, 100), "masked")

    -- A raw image showing a render texture's upper half.
    local source = V.Texture2D.New(2, 2)
    source:SetPixel(0, 0, Color.New(1, 0, 0, 1)); source:SetPixel(1, 0, Color.New(1, 0, 0, 1))
    source:SetPixel(0, 1, Color.New(0, 1, 0, 1)); source:SetPixel(1, 1, Color.New(0, 1, 0, 1))
    source:Apply()
    source.filterMode = V.FilterMode.Point
    local target = V.RenderTexture.New(2, 2, 0)
    V.Graphics.Blit(source, target)
    local raw = element("Raw", root, 450, 20, 60, 60):AddComponent(UI.RawImage)
    raw.texture = target
    raw.uvRect = Rect.New(0, 0.5, 1, 0.5)
    T.eq(raw.texture, target, "the raw image's texture")
    T.near(raw.uvRect.y, 0.5, 1e-6, "uvRect")

    -- A canvas in front of a camera, raycast through it.
    local cameraObject = GameObject.New("UICamera")
    local camera = cameraObject:AddComponent(V.Camera)
    camera.depth = 5
    camera.clearFlags = V.CameraClearFlags.Depth
    local world = GameObject.New("CameraCanvas")
    local canvas = world:AddComponent(UI.Canvas)
    canvas.renderMode = UI.RenderMode.ScreenSpaceCamera
    canvas.worldCamera = camera
    canvas.planeDistance = 10
    world:AddComponent(UI.GraphicRaycaster)
    T.eq(canvas.worldCamera, camera, "worldCamera")
    T.eq(canvas.planeDistance, 10, "planeDistance")
    relay(element("Far", world, 20, 250, 100, 60), "far", 2)

    coroutine.start(function()
        coroutine.step(2)
        tap(100, 100)  -- on the row, inside the list
        tap(100, 150)  -- on the row, above the list
        T.eq(taken(), "row", "the RectMask2D clips taps")
        tap(350, 100)
        tap(350, 150)
        T.eq(taken(), "masked", "the Mask clips taps")
        local c = pixel(480, 50)
        T.ok(c.g > 0.9 and c.r < 0.1, "the raw image shows the upper half: " .. c.r .. "," .. c.g)
        tap(70, 280)
        T.eq(taken(), "far", "the camera canvas is hit through its camera")
        T.eq(clicks.camera, camera, "the event's press camera")
        T.near(world.transform.position.z, cameraObject.transform.position.z + 10, 1e-3, "at its plane distance")

        -- Copies keep their kind and settings.
        local copy = V.Object.Instantiate(list)
        T.ok(copy:GetComponent(UI.RectMask2D) ~= nil, "a RectMask2D is copied")
        local row = copy.transform:Find("Row").gameObject
        T.ok(row:GetComponent(TouchTrigger) ~= nil, "a TouchTrigger is copied")
        local rawCopy = V.Object.Instantiate(raw.gameObject):GetComponent(UI.RawImage)
        T.eq(rawCopy.texture, target, "a RawImage copy shows the same texture")
        T.done()
    end)
end
