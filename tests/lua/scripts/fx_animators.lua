-- The script-visible animators: RollControl's fields and its track; AnimationClipOverrides
-- by name, its exact constructor error, and the override controller filling and taking it.
local T = require "testkit"
local V = VellumEngine

local function clip(name, distance)
    local c = V.AnimationClip.New(name)
    local curve = V.AnimationCurve.New()
    curve:AddKey(0, 0)
    curve:AddKey(1, distance)
    c:SetCurve("localPosition.x", curve)
    return c
end

local function overrides()
    T.raises(function() AnimationClipOverrides.New() end, "invalid arguments to ctor method: AnimationClipOverrides.New")
    T.raises(function() AnimationClipOverrides.New(1, 2) end, "invalid arguments to ctor method: AnimationClipOverrides.New")
    T.raises(function() AnimationClipOverrides.New("four") end, "invalid arguments to ctor method: AnimationClipOverrides.New")

    local idle, run, walk = clip("idle", 0), clip("run", 6), clip("walk", 2)
    local base = V.RuntimeAnimatorController.New()
    base:AddState("Idle", idle)
    base:AddState("Run", run)
    local controller = V.AnimatorOverrideController.New(base)
    local list = AnimationClipOverrides.New(controller.overridesCount)
    T.eq(list.Count, 0, "created empty")
    controller:GetOverrides(list)
    T.eq(list.Count, 2, "one pair per clip of the controller")
    T.eq(list:GetKey(0).name, "idle", "first pair")
    T.eq(list:GetKey(1).name, "run", "second pair")
    T.eq(list:get_Item("idle"), nil, "no replacement yet")

    local sprint = clip("sprint", 9)
    list:set_Item("run", sprint)
    T.eq(list:GetValue(1).name, "sprint", "replacing by run changes the second pair")
    T.eq(list:GetValue(0), nil, "and not the first")
    T.eq(list:get_Item("walk"), nil, "walk matches nothing")
    list:set_Item("walk", sprint)
    T.eq(list.Count, 2, "replacing walk adds nothing")
    T.eq(list:get_Item("Run"), nil, "names compare exactly")
    T.eq(list.this["run"].name, "sprint", "the indexer reads by name")
    list.this["idle"] = walk
    T.eq(list:get_Item("idle").name, "walk", "the indexer writes by name")
    T.raises(function() list:set_Item("idle") end, "invalid arguments to method: AnimationClipOverrides.set_Item")

    -- Applied back: the animator plays the replacement.
    controller:ApplyOverrides(list)
    T.eq(controller:get_Item("run").name, "sprint", "applied to the controller")
    local hero = V.GameObject.New("hero")
    local animator = hero:AddComponent(V.Animator)
    animator.runtimeAnimatorController = controller
    T.ok(animator:Play("Run"), "plays a state by name")
    coroutine.step(15)
    T.near(hero.transform.localPosition.x, 4.5, 0.01, "the sprint clip half way")
    T.ok(tostring(list):find("AnimationClipOverrides", 1, true) ~= nil, "text form")
end

local function roll()
    local go = V.GameObject.New("platform")
    local rc = go:AddComponent(RollControl)
    T.eq(rc.speed, 3, "speed")
    T.eq(rc.direction, 0, "direction")
    T.eq(rc.bornPercent, 0, "bornPercent")
    T.eq(rc.distance, 10, "distance")
    rc.bornPercent = 0.25
    rc.direction = 2
    T.ok(go:GetComponent(RollControl) == rc, "equality of two references")
    T.ok(rc.gameObject == go and rc.enabled == true, "the members of an engine behaviour")
    T.ok(tostring(rc):find("RollControl", 1, true) ~= nil, "text form")
    coroutine.step(2)
    T.ok(go.transform.position.z > 0, "first move towards +z")
    T.eq(go.transform.position.x, 0, "stays on the z axis")
    rc.speed = 30  -- read every frame
    local z0 = go.transform.position.z
    coroutine.step(1)
    T.near(go.transform.position.z - z0, 1, 1e-3, "speed read every frame")
    local low, high = 0, 0
    for _ = 1, 60 do
        coroutine.step(1)
        local z = go.transform.position.z
        low, high = math.min(low, z), math.max(high, z)
    end
    T.ok(low < -2.4 and low > -3.6, "turns at the start -2.5 (" .. low .. ")")
    T.ok(high > 7.4 and high < 8.6, "turns at the end 7.5 (" .. high .. ")")
end

function gameTick() end

function Start(root)
    coroutine.start(function()
        overrides()
        roll()
        T.done()
    end)
end
