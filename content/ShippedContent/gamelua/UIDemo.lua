-- The demo game's UI page: a button that tells a click from a double click, a text with
-- two links and an inline image, a scroll view whose content grows, and a see-through
-- overlay above everything that lets touches through. Every event goes to the log and
-- into UIDemo.events.
local GameObject = VellumEngine.GameObject
local UI = VellumEngine.UI
local print = Quillbase.Util.Log

local UIDemo = { events = {} }

local function note(text)
    UIDemo.events[#UIDemo.events + 1] = text
    print("UI demo: " .. text)
end

-- An element whose lower-left corner sits at (x, y) of its parent's lower-left corner.
local function element(name, parent, x, y, w, h)
    local go = GameObject.New(name)
    local rt = go:AddComponent(VellumEngine.RectTransform)
    rt:SetParent(parent.transform, false)
    rt.anchorMin = Vector2.New(0, 0)
    rt.anchorMax = Vector2.New(0, 0)
    rt.pivot = Vector2.New(0, 0)
    rt.sizeDelta = Vector2.New(w, h)
    rt.anchoredPosition = Vector2.New(x, y)
    return go, rt
end

local function label(parent, text, w, h)
    local go = element("Label", parent, 0, 0, w, h)
    local t = go:AddComponent(UI.Text)
    t.text = text
    t.fontSize = 22
    t.alignment = UI.TextAnchor.MiddleCenter
    t.raycastTarget = false
    return t
end

local function button(name, parent, x, y, w, h, text)
    local go = element(name, parent, x, y, w, h)
    go:AddComponent(UI.Image).color = Color.New(0.2, 0.45, 0.8, 1)
    label(go, text, w, h).color = Color.New(1, 1, 1, 1)
    return go
end

-- Places at (x, y) of the 1280 x 720 reference screen.
UIDemo.layout = {
    button = { 100, 560, 240, 80 },
    links = { 420, 520, 560, 120 },
    grow = { 560, 300, 200, 70 },
    scroll = { 100, 100, 400, 300 },
}

function UIDemo.Start()
    -- Loaded: the loading screen gives way to the page.
    local loading = GameObject.Find("loadingCanvas")
    if loading then loading:SetActive(false) end
    local canvas = GameObject.New("UIDemoCanvas")
    canvas:AddComponent(UI.Canvas).sortingOrder = 10
    canvas:AddComponent(UI.CanvasScaler).referenceResolution = Vector2.New(1280, 720)
    canvas:AddComponent(UI.GraphicRaycaster)
    if VellumEngine.EventSystems.EventSystem.current == nil then
        GameObject.New("EventSystem"):AddComponent(VellumEngine.EventSystems.EventSystem)
    end
    local L = UIDemo.layout

    -- A click is told from a double click: a lone click arrives 0.25 s late.
    local press = button("DemoButton", canvas, L.button[1], L.button[2], L.button[3], L.button[4], "Press me")
    local trigger = press:AddComponent(TouchTrigger)
    trigger:setParamStyle(1)
    trigger:setLuaCallback(function(_, target, x, y) note(string.format("%s click at %d,%d", target, x, y)) end, "button")
    trigger:setLuaDoubleClick(function(_, target) note(target .. " double click") end, "button")

    -- Two links and a coin placeholder; the script puts its own image where the layout left room.
    local linksGo = element("DemoLinks", canvas, L.links[1], L.links[2], L.links[3], L.links[4])
    local links = linksGo:AddComponent(GameLib.ui.LinkImageText)
    links.fontSize = 20
    links.color = Color.New(0.1, 0.1, 0.1, 1)
    links.text = "<a href=rules u=1>Read the rules</a>\n<a href=shop u=0>Visit the shop</a> for coins " ..
        "<quad name=coin size=20 width=1/>"
    links.onLinkClick:AddListener(function(n) note("link " .. n) end)
    UIDemo.links = links

    -- A scroll view whose content grows by a row at every press of "Grow".
    local view = element("DemoScroll", canvas, L.scroll[1], L.scroll[2], L.scroll[3], L.scroll[4])
    local port, portRect = element("Viewport", view, 0, 0, L.scroll[3], L.scroll[4])
    port:AddComponent(UI.Image).color = Color.New(0.9, 0.9, 0.9, 1)
    local content, contentRect = element("Content", port, 0, L.scroll[4] - 100, L.scroll[3], 100)
    content:AddComponent(UI.ClickArea).color = Color.New(0.8, 0.85, 0.95, 1)
    local scrollView = view:AddComponent(GameLib.ui.UIScrollView)
    local scroll = port:GetComponent(UI.ScrollRect)
    local watcher = content:GetComponent(GameLib.ui.UIScrollContent)
    watcher.onSizeChange:AddListener(function()
        local h = contentRect.sizeDelta.y
        -- Taller than the view: scroll it, keeping its top at the view's top.
        scroll.vertical = h > portRect.sizeDelta.y
        note("content grew to " .. h)
    end)
    watcher.onPositionChange = function() note("content moved") end
    UIDemo.scroll, UIDemo.scrollView, UIDemo.content = scroll, scrollView, contentRect

    local grow = button("DemoGrow", canvas, L.grow[1], L.grow[2], L.grow[3], L.grow[4], "Grow")
    grow:AddComponent(TouchTrigger):setLuaCallback(function()
        local size = contentRect.sizeDelta
        local pos = contentRect.anchoredPosition
        contentRect.sizeDelta = Vector2.New(size.x, size.y + 100)
        contentRect.anchoredPosition = Vector2.New(pos.x, pos.y - 100)
    end, "grow")

    -- Above everything, a tint that takes no touches.
    local overlay = element("DemoOverlay", canvas, 0, 0, 1280, 720)
    overlay:AddComponent(UI.Image).color = Color.New(1, 0.9, 0.6, 0.15)
    overlay:AddComponent(TouchIgnore)

    note("page ready")
end

-- After the first drawn frame the placeholder's corner is known: an image goes there.
function UIDemo.PlaceImages()
    local corners = UIDemo.links.m_positionList
    for i, corner in ipairs(corners) do
        local coin = element("Coin" .. i, UIDemo.links.gameObject, corner.x, corner.y, 20, 20)
        coin:AddComponent(UI.Image).color = Color.New(1, 0.8, 0.1, 1)
    end
    return #corners
end

return UIDemo
