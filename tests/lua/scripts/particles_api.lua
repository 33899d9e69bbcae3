-- Particle systems from scripts: modules, Emit and Simulate, the records read and written
-- back with lists of other lengths, and wrong types refused with a script error.
local T = require "testkit"
local V = VellumEngine

function gameTick() end

function Start(root)
    coroutine.start(function()
        local go = V.GameObject.New("fx")
        local ps = go:AddComponent(V.ParticleSystem)
        local main, emission = ps.main, ps.emission
        main.startLifetime = 2
        main.startSpeed = 0
        main.startSize = 0.5
        main.startColor = Color.New(0, 1, 0, 1)
        main.maxParticles = 8
        emission.rateOverTime = 0
        emission:AddBurst(0, 3)
        T.eq(emission.burstCount, 1, "one burst")
        T.eq(ps.shape.shapeType, V.ParticleSystemShapeType.Cone, "cone by default")
        ps.shape.shapeType = V.ParticleSystemShapeType.Sphere

        ps:Simulate(0.5)
        T.eq(ps.particleCount, 3, "the burst")
        T.eq(ps.isPlaying, false, "paused after Simulate")
        local list = V.ParticleList.New()
        T.eq(ps:GetParticles(list), 3, "three records")
        local p = list:get_Item(0)
        T.near(p.remainingLifetime, 1.5, 1e-4, "aged by the simulated time")
        T.eq(p.startLifetime, 2, "start lifetime")
        T.eq(p.startSize, 0.5, "start size")
        T.eq(p.startColor.g, 1, "start colour")

        -- Written back: changed records, fewer of them.
        p.position = Vector3.New(4, 5, 6)
        list:set_Item(0, p)
        ps:SetParticles(list, 1)
        T.eq(ps.particleCount, 1, "one record kept")
        ps:GetParticles(list)
        T.eq(list:get_Item(0).position.z, 6, "the change reached the system")
        -- More records than the system holds: cut at maxParticles.
        for i = 1, 20 do list:Add(V.Particle.New()) end
        for i = 0, list.Count - 1 do
            local q = list:get_Item(i)
            q.remainingLifetime = 1
            list:set_Item(i, q)
        end
        ps:SetParticles(list)
        T.eq(ps.particleCount, 8, "capped at maxParticles")
        -- A record whose lifetime is over goes at the next step.
        ps:GetParticles(list)
        local dead = list:get_Item(0)
        dead.remainingLifetime = 0
        list:set_Item(0, dead)
        ps:SetParticles(list)
        ps:Play()
        coroutine.step(1)
        T.eq(ps.particleCount, 7, "the dead record went")

        -- Indexed like the engine's lists, from 0.
        local first = list[0]
        T.eq(first.remainingLifetime, list:get_Item(0).remainingLifetime, "list[0] reads the first record")
        first.startSize = 3
        list[0] = first
        T.eq(list:get_Item(0).startSize, 3, "list[0] = record writes it")
        T.raises(function() return list[99] end, "out of range")
        T.raises(function() ps:SetParticles("many") end, "invalid arguments to method: VellumEngine.ParticleSystem.SetParticles")
        T.raises(function() ps:GetTriggerParticles(9, list) end, "unknown particle trigger event type 9")
        T.raises(function() ps:Emit() end, "invalid arguments to method: VellumEngine.ParticleSystem.Emit")
        T.eq(ps:GetTriggerParticles(V.ParticleSystemTriggerEventType.Enter, list), 0, "no trigger particles")
        T.eq(list.Count, 0, "the list emptied")

        -- Over the lifetime: a gradient of colour and alpha keys, a size curve.
        local col, sol = ps.colorOverLifetime, ps.sizeOverLifetime
        T.eq(col.enabled, false, "colour over lifetime is off at first")
        local g = V.Gradient.New()
        g:SetKeys({ V.GradientColorKey.New(Color.New(1, 0, 0, 1), 0), V.GradientColorKey.New(Color.New(0, 0, 1, 1), 1) },
                  { V.GradientAlphaKey.New(1, 0), V.GradientAlphaKey.New(0, 1) })
        T.near(g:Evaluate(0.5).r, 0.5, 1e-5, "the gradient blends its colour keys")
        T.near(g:Evaluate(0.25).a, 0.75, 1e-5, "and its alpha keys")
        T.eq(#g.colorKeys, 2, "two colour keys")
        col.color = g
        col.enabled = true
        local curve = V.AnimationCurve.New()
        curve:AddKey(0, 1)
        curve:AddKey(1, 3)
        sol.size = curve
        sol.sizeMultiplier = 2
        sol.enabled = true
        local half = V.Particle.New()
        half.startLifetime = 4
        half.remainingLifetime = 2
        half.startSize = 0.5
        half.startColor = Color.New(1, 1, 1, 1)
        T.near(half:GetCurrentSize(ps), 0.5 * 2 * 2, 1e-5, "start size times the curve and the multiplier")
        local c = half:GetCurrentColor(ps)
        T.near(c.b, 0.5, 1e-5, "half-way through the gradient")
        T.near(c.a, 0.5, 1e-5, "and its alpha")
        T.near(ps.colorOverLifetime.color:Evaluate(1).b, 1, 1e-5, "the module keeps the gradient it was given")
        T.raises(function() g:SetKeys("red", {}) end, "invalid arguments to method: VellumEngine.Gradient.SetKeys")

        ps:Stop()
        T.eq(ps.isEmitting, false, "stopped")
        V.Object.Destroy(ps)
        coroutine.step(1)
        T.raises(function() return main.startSpeed end, "destroyed")
        T.done()
    end)
end
