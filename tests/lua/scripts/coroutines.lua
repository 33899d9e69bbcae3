-- The base script's frame events and coroutine helpers, driven by the frame pump.
-- file: gamelua/data.txt <<< some text
-- expect-output: coroutine failure on purpose
local T = require "testkit"
local Time = VellumEngine.Time
local log = {}

function Start(root)
    local updates = 0
    local function count() updates = updates + 1 end
    UpdateBeat:Add(count)
    LateUpdateBeat:Add(function() log.late = (log.late or 0) + 1 end)
    FixedUpdateBeat:Add(function(dt) log.fixedDt = dt end)

    coroutine.start(function()
        local f0 = Time.frameCount
        coroutine.step(2)
        log.stepped = Time.frameCount - f0
        local t0 = Time.time
        coroutine.wait(0.1)
        log.waited = Time.time - t0
        local load = VellumEngine.UrlLoad.New(Quillbase.Util.DataPath .. "gamelua/data.txt")
        coroutine.www(load)
        log.loaded = load.isDone and load.text
        UpdateBeat:Remove(count)
        local before = updates
        coroutine.step(3)
        log.updatesAfterRemove = updates - before
        -- A failing coroutine reports its error and the others go on.
        coroutine.start(function() coroutine.step(1); error("coroutine failure on purpose") end)
        coroutine.step(2)
        T.eq(log.stepped, 2, "step(2) resumes two frames later")
        T.ok(log.waited >= 0.1 - 1e-6 and log.waited < 0.1 + 2 / 30, "wait(0.1): " .. tostring(log.waited))
        T.eq(log.loaded, "some text\n", "www waits for the load")
        T.eq(log.updatesAfterRemove, 0, "a removed handler is not called")
        T.ok(log.late > 0, "late events")
        T.near(log.fixedDt, 0.02, 1e-6, "fixed step events")
        T.done()
    end)
end
