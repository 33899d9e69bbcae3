-- The scene relays with events raised by the real physics and particle steps: each event
-- reaches only its own slot, records are readable, a failing callback is reported and the
-- step goes on, particle trigger lists go back to the system, SceneData keeps its values.
-- expect-output: ColliderTrigger.onCollisionEnter: 
-- expect-output: relay failed on purpose
-- expect-output: stack traceback
local T = require "testkit"
local V = VellumEngine
local S = Game.Scene

local function box(name, pos, size, trigger)
    local go = V.GameObject.New(name)
    go.transform.position = Vector3.New(pos[1], pos[2], pos[3])
    local c = go:AddComponent(V.BoxCollider)
    c.size = Vector3.New(size[1], size[2], size[3])
    if trigger then c.isTrigger = true end
    return go, c
end

local function ball(name, x, y)
    local go = V.GameObject.New(name)
    go.transform.position = Vector3.New(x, y, 0)
    go:AddComponent(V.SphereCollider)
    return go, go:AddComponent(V.Rigidbody)
end

local function until_(cond, frames)
    for _ = 1, frames or 120 do
        if cond() then return true end
        coroutine.step(1)
    end
    return cond()
end

local function collisions()
    local floor = box("floor", { 0, -0.5, 0 }, { 40, 1, 40 })
    local log = {}

    -- Only the exit slot is filled: nothing but the end of the collision arrives.
    local onlyExit, onlyExitBody = ball("onlyExit", 0, 3)
    local relay = onlyExit:AddComponent(S.ColliderTrigger)
    T.eq(relay.onCollisionEnter, nil, "slots start empty")
    relay.onCollisionExit = function(c) log[#log + 1] = "exit:" .. c.gameObject.name end
    T.eq(type(relay.onCollisionExit), "function", "a slot reads back its function")

    -- Every slot filled, and the records read.
    local full = ball("full", 5, 3)
    local fullRelay = full:AddComponent(S.ColliderTrigger)
    local enter, stays = nil, 0
    fullRelay.onCollisionEnter = function(c) enter = enter or c end
    fullRelay.onCollisionStay = function(c) stays = stays + 1 end
    fullRelay.onCollisionExit = function(c) log[#log + 1] = "full-exit:" .. c.collider.gameObject.name end

    -- A failing callback on a third ball landing in the same step: reported, the others still run.
    local failing = ball("failing", 10, 3)
    local failingRelay = failing:AddComponent(S.ColliderTrigger)
    failingRelay.onCollisionEnter = function() error("relay failed on purpose") end
    local neighbourEntered = false
    local neighbour = ball("neighbour", 12, 3)
    neighbour:AddComponent(S.ColliderTrigger).onCollisionEnter = function() neighbourEntered = true end

    T.ok(until_(function() return enter ~= nil and stays >= 3 end), "landed and stayed")
    T.ok(neighbourEntered, "the relay after the failing one still ran")
    T.eq(#log, 0, "the exit-only relay heard nothing of the landing")
    T.eq(enter.gameObject.name, "floor", "collision record: other object")
    T.eq(enter.collider.gameObject.name, "floor", "collision record: other collider")
    T.ok(enter.rigidbody == nil, "the floor has no body")
    T.ok(enter.contactCount >= 1, "contacts")
    T.near(enter.contacts[1].normal.y, 1, 1e-3, "contact normal points at the receiver")
    T.near(enter:GetContact(0).point.y, 0, 0.15, "contact point on the floor")
    T.ok(enter.relativeVelocity.y > 5, "relative velocity of the impact")

    -- Lifted off: both exits.
    onlyExitBody.velocity = Vector3.New(0, 9, 0)
    full:GetComponent(V.Rigidbody).velocity = Vector3.New(0, 9, 0)
    T.ok(until_(function() return #log >= 2 end, 10), "exits")
    table.sort(log)
    T.eq(table.concat(log, " "), "exit:floor full-exit:floor", "only the exit slot fired")

    -- Nil empties a slot.
    fullRelay.onCollisionEnter = nil
    enter = nil
    T.ok(until_(function() return stays > 0 and full.transform.position.y < 0.6 end, 90), "landed again")
    T.eq(enter, nil, "an emptied slot calls nothing")

    -- Destroyed from inside its own callback: the step completes, no later event reaches it.
    local doomed = ball("doomed", 15, 2)
    local after = 0
    local doomedRelay = doomed:AddComponent(S.ColliderTrigger)
    doomedRelay.onCollisionEnter = function() V.Object.Destroy(doomed) end
    doomedRelay.onCollisionStay = function() after = after + 1 end
    T.ok(until_(function() return IsNil(doomed) end, 90), "destroyed from its callback")
    coroutine.step(10)
    T.eq(after, 0, "no event after the destruction")
end

local function triggersAndController()
    local zone, zoneCollider = box("zone", { 20, 2, 0 }, { 4, 1, 4 }, true)
    local zoneLog = {}
    local zr = zone:AddComponent(S.ColliderTrigger)
    zr.onTriggerEnter = function(other) zoneLog[#zoneLog + 1] = "in:" .. other.gameObject.name end
    zr.onTriggerExit = function(other) zoneLog[#zoneLog + 1] = "out:" .. other.gameObject.name end
    ball("faller", 20, 4)
    T.ok(until_(function() return #zoneLog >= 2 end, 90), "through the trigger")
    T.eq(table.concat(zoneLog, " "), "in:faller out:faller", "trigger enter then exit, with the other collider")

    box("wall", { 33, 2, 0 }, { 1, 4, 10 })
    local hero = V.GameObject.New("hero")
    hero.transform.position = Vector3.New(30, 1.05, 0)
    local cc = hero:AddComponent(V.CharacterController)
    local hit
    hero:AddComponent(S.ColliderTrigger).onControllerColliderHit = function(h) hit = h end
    coroutine.step(1)
    local flags = cc:Move(Vector3.New(5, 0, 0))
    T.eq(flags, V.CollisionFlags.Sides, "collision flags")
    T.ok(hit ~= nil, "controller hit relayed")
    T.eq(hit.gameObject.name, "wall", "hit record: object")
    T.eq(hit.collider.gameObject.name, "wall", "hit record: collider")
    T.near(hit.normal.x, -1, 1e-3, "hit record: normal")
    T.near(hit.moveDirection.x, 1, 1e-5, "hit record: move direction")
    T.near(hit.moveLength, 5, 1e-5, "hit record: move length")
    T.near(hit.point.x, 32.5, 0.05, "hit record: point")
end

local function particles()
    -- A burst of two particles shot through a trigger volume.
    local zone, zoneCollider = box("particleZone", { 3, 50, 0 }, { 1, 4, 4 }, true)
    local fx = V.GameObject.New("fx")
    fx.transform.position = Vector3.New(0, 50, 0)
    fx.transform.eulerAngles = Vector3.New(0, 90, 0)
    local ps = fx:AddComponent(V.ParticleSystem)
    local main = ps.main
    main.startSpeed = 10
    main.startLifetime = 3
    main.loop = false
    main.simulationSpace = V.ParticleSystemSimulationSpace.World
    ps.emission.rateOverTime = 0
    ps.emission:AddBurst(0, 2)
    ps.shape.enabled = false
    ps.trigger.enabled = true
    ps.trigger:AddCollider(zoneCollider)
    ps.trigger.inside = V.ParticleSystemOverlapAction.Callback
    ps.trigger.outside = V.ParticleSystemOverlapAction.Callback
    local relay = fx:AddComponent(S.ParticleTrigger)
    local calls = {}
    relay.onParticleTriggerEnter = function(list)
        calls[#calls + 1] = "enter" .. list.Count
        -- Change the records: the change reaches the system.
        for i = 0, list.Count - 1 do
            local p = list:get_Item(i)
            p.startSize = 7
            list:set_Item(i, p)
        end
    end
    relay.onParticleTriggerExit = function(list) calls[#calls + 1] = "exit" .. list.Count end
    relay.onParticleTriggerInside = function(list) calls[#calls + 1] = "inside" .. list.Count end
    relay.onParticleTriggerOutside = function(list) calls[#calls + 1] = "outside" .. list.Count end

    -- Until the particles reach the volume, both are outside.
    T.ok(until_(function() return #calls > 0 and calls[#calls] ~= "outside2" end, 60), "the particles reached the volume")
    for i = 1, #calls - 1 do T.eq(calls[i], "outside2", "before the volume") end
    T.eq(calls[#calls], "enter2", "two entering particles call only the enter callback, with both")
    local all = V.ParticleList.New()
    T.eq(ps:GetParticles(all), 2, "two particles")
    T.eq(all:get_Item(0).startSize, 7, "the callback's change reached the system")
    T.eq(all:get_Item(1).startSize, 7, "the callback's change reached the system (second)")
    T.raises(function() all:get_Item(2) end, "out of range")
    T.raises(function() all:set_Item(0, "not a particle") end, "invalid arguments to method: VellumEngine.ParticleList.set_Item")

    -- The script relays: no slot, nothing happens; with a slot, the list is handed over.
    relay.onParticleTriggerExit = nil
    relay:OnParticleTriggerExit(all)
    local handed
    relay.onParticleTriggerExit = function(list) handed = list end
    relay:OnParticleTriggerExit(all)
    T.ok(handed ~= nil and handed.Count == 2 and handed:get_Item(1).startSize == 7, "OnParticleTriggerExit hands the list to its slot")
    handed:Clear()
    T.eq(all.Count, 0, "the very list, not a copy")

    -- A burst that hits a wall: both objects hear of it.
    local wall = box("fxWall", { 3, 80, 0 }, { 1, 10, 10 })
    local wallRelay = wall:AddComponent(S.ParticleTrigger)
    local shooter = V.GameObject.New("shooter")
    shooter.transform.position = Vector3.New(0, 80, 0)
    shooter.transform.eulerAngles = Vector3.New(0, 90, 0)
    local burst = shooter:AddComponent(V.ParticleSystem)
    burst.main.startSpeed = 10
    burst.main.simulationSpace = V.ParticleSystemSimulationSpace.World
    burst.emission.rateOverTime = 0
    burst.emission:AddBurst(0, 5)
    burst.shape.enabled = false
    burst.collision.enabled = true
    local hits = {}
    shooter:AddComponent(S.ParticleTrigger).onParticleCollision = function(other) hits[#hits + 1] = "shooter>" .. other.name end
    wallRelay.onParticleCollision = function(other) hits[#hits + 1] = "wall<" .. other.name end
    T.ok(until_(function() return #hits >= 2 end, 30), "particle collision relayed")
    table.sort(hits)
    T.eq(table.concat(hits, " "), "shooter>fxWall wall<shooter", "both objects, each with the other")
end

local function sceneData()
    local go = V.GameObject.New("tagged")
    local d = go:AddComponent(S.SceneData)
    T.eq(d.objType, 0, "objType starts at 0")
    T.eq(d.objId, 0, "objId starts at 0")
    d.objId = 2 ^ 53
    T.eq(d.objId, 9007199254740992, "2^53 kept exactly")
    d.objId = 2 ^ 53 - 1
    T.eq(d.objId, 9007199254740991, "2^53 - 1 kept exactly")
    for _, case in ipairs({ { 0, 0 }, { 255, 255 }, { 256, 255 }, { -1, 0 }, { 7.9, 7 } }) do
        d.objType = case[1]
        T.eq(d.objType, case[2], "objType from " .. case[1])
    end
    T.eq(go:GetComponent(S.SceneData), d, "found on its object")
end

function gameTick() end

function Start(root)
    coroutine.start(function()
        sceneData()
        collisions()
        triggersAndController()
        particles()
        T.done()
    end)
end
