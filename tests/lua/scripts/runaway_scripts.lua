-- Runaway memory and recursion inside a script are script errors; the player carries on.
-- env: QUILLBASE_LUA_MEMORY_MB=96
local T = require "testkit"

function Start()
    local ok, err = pcall(function()
        local t = {}
        for i = 1, 1e9 do t[i] = string.rep("x", 1000) .. i end
    end)
    T.ok(not ok, "the allocation loop fails")
    T.ok(tostring(err):find("not enough memory", 1, true) ~= nil, "memory error: " .. tostring(err))
    collectgarbage()
    local function down(n) return 1 + down(n + 1) end
    T.raises(function() down(1) end, "stack overflow")
    -- And the VM still works afterwards.
    T.eq(Quillbase.Util.Uid("a_b"), "b", "native calls after the errors")
    T.done()
end
