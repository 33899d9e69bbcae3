-- The demo game's UI page driven by injected touches: the button's click and double click,
-- both links, the growing scroll view and its scrolling, all through the see-through overlay.
-- demo-file: UIDemo.lua
-- expect-output: UI demo: page ready
local T = require "testkit"
local UIDemo = require "UIDemo"
local Input = VellumEngine.Input

local function tap(x, y)
    Input.InjectTouchDown(x, y)
    Input.InjectTouchUp(x, y)
    coroutine.step(1)
end

-- The events since the last call, as one text.
local function events()
    local text = table.concat(UIDemo.events, " | ")
    UIDemo.events = {}
    return text
end

function Start()
    local system = VellumEngine.EventSystems.EventSystem.current
    T.ok(system ~= nil and system.gameObject.name == "EventSystem", "the boot scene's event system")
    UIDemo.Start()
    T.eq(events(), "page ready", "start")
    coroutine.start(function()
        coroutine.step(2)
        local L = UIDemo.layout

        -- The button: a lone click comes 0.25 s late with its position, two quick ones are a double.
        local bx, by = L.button[1] + 40, L.button[2] + 30
        tap(bx, by)
        T.eq(events(), "", "no click before the double-click delay")
        coroutine.wait(0.3)
        T.eq(events(), string.format("button click at %d,%d", bx, by), "lone click")
        tap(bx, by)
        coroutine.step(2)
        tap(bx, by)
        T.eq(events(), "button double click", "double click")
        coroutine.wait(0.3)
        T.eq(events(), "", "the double click hides the single one")

        -- The links: the first line is the first link, the second line the second.
        local top = L.links[2] + L.links[4]
        tap(L.links[1] + 30, top - 10)
        tap(L.links[1] + 30, top - 33)
        tap(L.links[1] + 500, top - 100)
        T.eq(events(), "link 1 | link 2", "links")
        T.eq(#UIDemo.links.m_positionList, 1, "one image placeholder")

        -- The link text's script members and its event object.
        local links = UIDemo.links
        T.eq(links.textHeight, 22, "textHeight starts at 22")
        links.textHeight = 30
        T.eq(links.textHeight, 30, "textHeight is storage")
        links.funLoadSprite = function() return nil end
        T.eq(type(links.funLoadSprite), "function", "funLoadSprite is storage")
        T.ok(links.preferredWidth > 0 and links.preferredWidth <= L.links[3], "preferred width within the width")
        T.ok(links.preferredHeight > 40, "two lines high")
        local seen = {}
        local function listener(n) seen[#seen + 1] = n end
        links.onLinkClick:AddListener(listener)
        links.onLinkClick:Invoke(7)
        links.onLinkClick:RemoveListener(listener)
        links.onLinkClick:Invoke(8)
        T.eq(table.concat(seen, ","), "7", "a removed listener hears nothing")
        T.eq(events(), "link 7 | link 8", "the page's own listener stays")
        links.onLinkClick:RemoveAllListeners()
        tap(L.links[1] + 30, top - 10)
        T.eq(events(), "", "no listeners left")
        T.eq(UIDemo.PlaceImages(), 1, "an image placed at the placeholder")

        -- The scroll view: fresh, it does not scroll; grown beyond the view, it does.
        T.eq(UIDemo.scroll.vertical, false, "fresh view: no vertical scrolling")
        T.eq(UIDemo.scroll.horizontal, false, "fresh view: no horizontal scrolling")
        local gx, gy = L.grow[1] + 50, L.grow[2] + 30
        for _ = 1, 3 do tap(gx, gy) end
        coroutine.step(1)
        -- Each growth also moves the content down by as much, reported in the next frame.
        T.eq(events(), "content grew to 200 | content moved | content grew to 300 | content moved | " ..
            "content grew to 400 | content moved", "growth")
        T.eq(UIDemo.scroll.vertical, true, "taller content scrolls")
        local before = UIDemo.content.anchoredPosition.y
        local sx, sy = L.scroll[1] + 200, L.scroll[2] + 100
        Input.InjectTouchDown(sx, sy)
        for d = 10, 60, 10 do Input.InjectTouchMove(sx, sy + d) end
        Input.InjectTouchUp(sx, sy + 60)
        coroutine.step(3)
        T.ok(UIDemo.content.anchoredPosition.y > before, "dragging up moves the content up")
        T.ok(events():find("content moved", 1, true) ~= nil, "the move is reported")
        coroutine.wait(3)  -- the content glides on, up to the end of its bounds
        T.ok(events():find("content moved", 1, true) ~= nil, "inertia moves it further")
        T.near(UIDemo.content.anchoredPosition.y, before + 100, 0.01, "stopped at the bottom of the content")

        -- Touches outside the screen or without a press change nothing.
        Input.InjectTouchUp(bx, by)
        Input.InjectTouchMove(bx, by)
        Input.InjectTouchDown(-10, -10)
        Input.InjectTouchUp(-10, -10)
        coroutine.wait(0.3)
        T.eq(events(), "", "stray input")

        -- Script faces: exact argument checks, no constructor for the link text.
        local trigger = VellumEngine.GameObject.Find("DemoButton"):GetComponent(TouchTrigger)
        T.raises(function() trigger:setLuaCallback(function() end) end, "invalid arguments to method: TouchTrigger.setLuaCallback")
        T.eq(GameLib.ui.LinkImageText.New, nil, "LinkImageText has no New")
        T.eq(DragTrigger.setParamStyle ~= nil, true, "DragTrigger inherits TouchTrigger's members")
        T.eq(trigger.gameObject.name, "DemoButton", "inherited engine members")
        T.eq(tostring(VellumEngine.UI.ClickArea):find("VellumEngine.UI.ClickArea", 1, true) ~= nil, true, "ClickArea's place")
        T.done()
    end)
end
