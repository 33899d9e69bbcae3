-- The callback hub: slots fire in frame order, nil empties a slot, a failing callback is
-- logged once per frame and the frames go on.
-- expect-output: tick回调Errorboom
local T = require "testkit"
local hub = GameLib.hostLua.HostLuaDelegate.initstance
local order, ticks, fixed, late, failingTicks = {}, 0, 0, 0, 0
local frame = 0

function Start(root)
    -- Invokers on empty slots do nothing.
    local fresh = GameLib.hostLua.HostLuaDelegate.New()
    fresh:setHost2LuaTickCallBack(0.1)
    fresh:setHost2LuaSocketStatusCallBack(1)
    fresh:setHost2LuaSocketReciveCallBack("abc")

    -- A body arrives as a native byte sequence.
    local got
    fresh:setLuaToHostSocketReciveCallBack(function(b) got = b end)
    fresh:setHost2LuaSocketReciveCallBack("abc")
    T.eq(type(got), "userdata", "body type")
    T.eq(#got, 3, "body length")
    T.eq(got[2], 98, "body byte")
    T.eq(got:str(), "abc", "body text")
    fresh:setLuaToHostSocketReciveCallBack(nil)
    got = nil
    fresh:setHost2LuaSocketReciveCallBack("x")
    T.eq(got, nil, "nil empties the slot")

    hub:setLuaToHostTickCallBack(function(dt)
        ticks = ticks + 1
        order[#order + 1] = "tick"
        T.near(dt, 1 / 30, 1e-4, "tick frame time")
    end)
    hub:setLuaToHostFixedCallBack(function(dt) fixed = fixed + 1; T.near(dt, 0.02, 1e-6, "fixed step") end)
    hub:setLuaToHostLateCallBack(function() late = late + 1; order[#order + 1] = "late" end)
end

function gameTick(dt)
    frame = frame + 1
    order[#order + 1] = "gameTick"
    if frame == 3 then
        -- Start ran late in the first frame, so that frame ends with its late step only.
        T.eq(table.concat(order, ","), "late,tick,gameTick,late,tick,gameTick,late,tick,gameTick", "frame order")
        -- From now on the tick callback fails every frame.
        hub:setLuaToHostTickCallBack(function() failingTicks = failingTicks + 1; error("boom", 0) end)
    elseif frame == 13 then
        T.eq(failingTicks, 10, "the failing callback ran every frame")
        T.eq(late, 13, "late steps (one in the frame that ran Start)")
        T.near(fixed, 13 * (1 / 30) / 0.02, 1.5, "fixed steps")
        T.done()
    end
end
