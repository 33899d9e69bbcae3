-- Checks for script-level tests. A test calls the checks, then T.done(), which quits the
-- player with 0 when everything held and 1 otherwise.
local T = { failures = 0 }

local function describe(v)
    if type(v) == "string" then return string.format("%q", v) end
    return tostring(v)
end

function T.fail(what)
    T.failures = T.failures + 1
    print("CHECK FAILED: " .. tostring(what) .. "\n" .. debug.traceback("", 2))
end

function T.ok(cond, what)
    if not cond then T.fail(what or "condition") end
    return cond
end

function T.eq(actual, expected, what)
    if actual ~= expected then
        T.fail((what or "value") .. ": got " .. describe(actual) .. ", expected " .. describe(expected))
        return false
    end
    return true
end

function T.near(actual, expected, tolerance, what)
    if type(actual) ~= "number" or math.abs(actual - expected) > tolerance then
        T.fail((what or "value") .. ": got " .. describe(actual) .. ", expected " .. describe(expected) .. " +- " .. tolerance)
    end
end

-- fn must raise an error whose text contains the plain text `contains`.
function T.raises(fn, contains, what)
    local ok, err = pcall(fn)
    if ok then
        T.fail((what or "call") .. ": raised nothing")
    elseif contains and not tostring(err):find(contains, 1, true) then
        T.fail((what or "call") .. ": raised " .. describe(tostring(err)) .. ", expected it to contain " .. describe(contains))
    end
end

-- Records callback calls as text, "name(a, b)", so that whole call sequences compare at
-- once. R.rec(name) makes a recording callback; R.log holds the calls; R.clear() forgets
-- them; R.calls(n) runs frames until n calls have come (at most 150), then two more, and
-- returns the calls so far as one text (and forgets them).
function T.recorder()
    local R = { log = {} }
    function R.rec(name)
        return function(...)
            local parts = {}
            for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
            R.log[#R.log + 1] = name .. "(" .. table.concat(parts, ", ") .. ")"
        end
    end
    function R.clear() R.log = {} end
    function R.calls(n)
        for _ = 1, 150 do
            if #R.log >= n then break end
            coroutine.step(1)
        end
        coroutine.step(2)
        local text = table.concat(R.log, " ")
        R.clear()
        return text
    end
    return R
end

function T.done()
    if T.failures == 0 then
        print("script test passed")
        VellumEngine.Application.Quit(0)
    else
        print("script test FAILED: " .. T.failures .. " check(s)")
        VellumEngine.Application.Quit(1)
    end
end

return T
