-- The script host's calls: CallFunction with and without arguments, a missing global,
-- LuaDoString, DoFile, LuaGC.
-- file: gamelua/extra.lua <<< extraLoaded = (extraLoaded or 0) + 1
-- expect-output: Lua function noSuchFunction not exists
local T = require "testkit"

function echo(...) return select("#", ...), ... end

function Start(root)
    local host = Quillbase.LuaManager.instance
    local r = host:CallFunction("echo", { 1, "two", true })
    T.eq(r[1], 3, "argument count")
    T.eq(r[2], 1, "first")
    T.eq(r[3], "two", "second")
    T.eq(r[4], true, "third")
    local none = host:CallFunction("echo", {})
    T.eq(none[1], 0, "empty list calls with no arguments")
    T.eq(host:CallFunction("noSuchFunction", { 1 }), nil, "missing global returns nil")
    T.raises(function() host:CallFunction("error", { "inner failure" }) end, "inner failure")
    -- A list longer than the VM's stack takes is refused, not pushed past the stack's end.
    local long = {}
    for i = 1, 20000 do long[i] = i end
    T.raises(function() host:CallFunction("echo", long) end, "CallFunction: too many arguments")
    local many = {}
    for i = 1, 200 do many[i] = i end
    T.eq(host:CallFunction("echo", many)[1], 200, "a long list within the stack's reach")

    host:LuaDoString("doStringRan = 42")
    T.eq(doStringRan, 42, "LuaDoString")
    host:DoFile("extra")
    host:DoFile("extra.lua")
    T.eq(extraLoaded, 2, "DoFile through the loader")
    T.raises(function() host:DoFile("missing_file") end, "missing_file")
    host:LuaGC()

    -- Deep recursion is a script error, not a crash.
    local function down(n) return 1 + down(n + 1) end
    T.raises(function() down(1) end, "stack overflow")
    T.done()
end
