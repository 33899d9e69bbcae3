-- The binding layer's base script: math values, the scripts' frame events and the
-- coroutine helpers that the frame pump drives. Native code runs it once per VM, before
-- the game's main script.

local setmetatable, type, tostring = setmetatable, type, tostring
local sqrt = math.sqrt
local cocreate, coresume, coyield, costatus, corunning = coroutine.create, coroutine.resume, coroutine.yield, coroutine.status, coroutine.running
local xpcall, traceback = xpcall, debug.traceback

-- A failing handler or coroutine is a script error: reported by the shell with its
-- traceback (an [error] line; it ends a --strict run), and the others go on.
local reportError = (QuillLua and QuillLua.ReportError) or function(prefix, text) print(prefix .. text) end
-- The handler's own stack: the frames below xpcall are the base script's event loop.
local function withTraceback(err)
    local text = traceback(tostring(err), 2)
    local cut = text:find("\n%s*%[C%]: in function 'xpcall'")
    return cut and text:sub(1, cut - 1) or text
end

---------------------------------------------------------------------------------------------
-- Math values. Native code builds them as tables with these metatables.
---------------------------------------------------------------------------------------------

-- props: read-only properties computed from the value (v.magnitude); fields of the value
-- itself are found first, methods next, properties last.
local function mathClass(name, fields, props)
    local class = {}
    if props then
        class.__index = function(v, key)
            local method = class[key]
            if method ~= nil then return method end
            local prop = props[key]
            if prop then return prop(v) end
            return nil
        end
    else
        class.__index = class
    end
    class.__name = name
    class.__tostring = function(v)
        local parts = {}
        for i, f in ipairs(fields) do parts[i] = string.format("%.2f", v[f]) end
        return "(" .. table.concat(parts, ", ") .. ")"
    end
    class.__eq = function(a, b)
        for _, f in ipairs(fields) do
            if math.abs(a[f] - b[f]) > 1e-5 then return false end
        end
        return true
    end
    setmetatable(class, { __call = function(c, ...) return c.New(...) end })
    return class
end

Vector2 = mathClass("Vector2", { "x", "y" }, {
    magnitude = function(v) return sqrt(v.x * v.x + v.y * v.y) end,
    sqrMagnitude = function(v) return v.x * v.x + v.y * v.y end,
    normalized = function(v)
        local m = sqrt(v.x * v.x + v.y * v.y)
        if m > 1e-5 then return Vector2.New(v.x / m, v.y / m) end
        return Vector2.New(0, 0)
    end,
})
function Vector2.New(x, y) return setmetatable({ x = x or 0, y = y or 0 }, Vector2) end
Vector2.__add = function(a, b) return Vector2.New(a.x + b.x, a.y + b.y) end
Vector2.__sub = function(a, b) return Vector2.New(a.x - b.x, a.y - b.y) end
Vector2.__mul = function(a, b)
    if type(a) == "number" then return Vector2.New(a * b.x, a * b.y) end
    return Vector2.New(a.x * b, a.y * b)
end
Vector2.__unm = function(a) return Vector2.New(-a.x, -a.y) end
function Vector2:Magnitude() return sqrt(self.x * self.x + self.y * self.y) end

Vector3 = mathClass("Vector3", { "x", "y", "z" }, {
    magnitude = function(v) return sqrt(v.x * v.x + v.y * v.y + v.z * v.z) end,
    sqrMagnitude = function(v) return v.x * v.x + v.y * v.y + v.z * v.z end,
    normalized = function(v) return v:Normalize() end,
})
function Vector3.New(x, y, z) return setmetatable({ x = x or 0, y = y or 0, z = z or 0 }, Vector3) end
Vector3.__add = function(a, b) return Vector3.New(a.x + b.x, a.y + b.y, a.z + b.z) end
Vector3.__sub = function(a, b) return Vector3.New(a.x - b.x, a.y - b.y, a.z - b.z) end
Vector3.__mul = function(a, b)
    if type(a) == "number" then return Vector3.New(a * b.x, a * b.y, a * b.z) end
    return Vector3.New(a.x * b, a.y * b, a.z * b)
end
Vector3.__div = function(a, d) return Vector3.New(a.x / d, a.y / d, a.z / d) end
Vector3.__unm = function(a) return Vector3.New(-a.x, -a.y, -a.z) end
function Vector3:Magnitude() return sqrt(self.x * self.x + self.y * self.y + self.z * self.z) end
function Vector3:Normalize()
    local m = self:Magnitude()
    if m > 1e-5 then return Vector3.New(self.x / m, self.y / m, self.z / m) end
    return Vector3.New(0, 0, 0)
end
function Vector3.Distance(a, b) return (a - b):Magnitude() end
function Vector3.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function Vector3.Lerp(a, b, t)
    if t < 0 then t = 0 elseif t > 1 then t = 1 end
    return Vector3.New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t)
end
Vector3.zero = function() return Vector3.New(0, 0, 0) end
Vector3.one = function() return Vector3.New(1, 1, 1) end

Vector4 = mathClass("Vector4", { "x", "y", "z", "w" })
function Vector4.New(x, y, z, w) return setmetatable({ x = x or 0, y = y or 0, z = z or 0, w = w or 0 }, Vector4) end

Color = mathClass("Color", { "r", "g", "b", "a" })
function Color.New(r, g, b, a) return setmetatable({ r = r or 0, g = g or 0, b = b or 0, a = a or 1 }, Color) end

Rect = mathClass("Rect", { "x", "y", "width", "height" })
function Rect.New(x, y, w, h) return setmetatable({ x = x or 0, y = y or 0, width = w or 0, height = h or 0 }, Rect) end

---------------------------------------------------------------------------------------------
-- Engine objects: a destroyed object is null. Lua cannot make a userdata equal to nil, so
-- scripts test with IsNil(obj) (or obj == nil for objects that were never set).
---------------------------------------------------------------------------------------------

function IsNil(obj)
    if obj == nil then return true end
    if type(obj) == "userdata" then return tostring(obj) == "null" end
    return false
end

---------------------------------------------------------------------------------------------
-- Frame events. Handlers are functions, or (function, self) pairs.
---------------------------------------------------------------------------------------------

local Event = {}
Event.__index = Event

function event(name)
    return setmetatable({ name = name, handlers = {}, adding = {} }, Event)
end

function Event:Add(func, obj)
    if type(func) ~= "function" then error("event " .. self.name .. ": handler must be a function", 2) end
    self.handlers[#self.handlers + 1] = { func = func, obj = obj }
end

function Event:Remove(func, obj)
    for _, h in ipairs(self.handlers) do
        if h.func == func and h.obj == obj then
            h.removed = true
            self.dirty = true
        end
    end
end

function Event:Clear() self.handlers = {} end

-- Handlers run in the order they were added, each protected from the others' failures.
-- Handlers added during the call run from the next call on; removed ones are dropped once
-- the call is over (no table is made per call unless something was removed).
function Event:__call(...)
    local list = self.handlers
    local n = #list
    for i = 1, n do
        local h = list[i]
        if not h.removed then
            local ok, err
            if h.obj ~= nil then ok, err = xpcall(h.func, withTraceback, h.obj, ...) else ok, err = xpcall(h.func, withTraceback, ...) end
            if not ok then reportError("[" .. self.name .. "] ", err) end
        end
    end
    if self.dirty then
        local keep, k = {}, 0
        for i = 1, #list do
            if not list[i].removed then k = k + 1; keep[k] = list[i] end
        end
        self.handlers = keep
        self.dirty = false
    end
end

UpdateBeat = event("Update")
LateUpdateBeat = event("LateUpdate")
FixedUpdateBeat = event("FixedUpdate")
CoUpdateBeat = event("CoUpdate")

-- Called by the frame pump.
function Update(deltaTime, unscaledDeltaTime)
    UpdateBeat(deltaTime, unscaledDeltaTime)
    CoUpdateBeat(deltaTime, unscaledDeltaTime)
end

function LateUpdate()
    LateUpdateBeat()
end

function FixedUpdate(fixedDeltaTime)
    FixedUpdateBeat(fixedDeltaTime)
end

function ClearFrameEvents()
    UpdateBeat:Clear()
    LateUpdateBeat:Clear()
    FixedUpdateBeat:Clear()
    CoUpdateBeat:Clear()
end

---------------------------------------------------------------------------------------------
-- Coroutine helpers: coroutine.start, wait (seconds), step (frames), www (a URL load).
---------------------------------------------------------------------------------------------

local waiting = {}  -- coroutine -> { kind, remaining }

local function resume(co, ...)
    local ok, err = coresume(co, ...)
    if not ok then reportError("coroutine error: ", traceback(co, tostring(err))) end
    return ok
end

CoUpdateBeat:Add(function(deltaTime)
    if next(waiting) == nil then return end
    local ready = {}
    for co, w in pairs(waiting) do
        if w.kind == "seconds" then
            w.remaining = w.remaining - deltaTime
            if w.remaining <= 0 then ready[#ready + 1] = co end
        elseif w.kind == "frames" then
            w.remaining = w.remaining - 1
            if w.remaining <= 0 then ready[#ready + 1] = co end
        end
    end
    for _, co in ipairs(ready) do
        waiting[co] = nil
        if costatus(co) == "suspended" then resume(co) end
    end
end)

function coroutine.start(f, ...)
    local co = cocreate(f)
    resume(co, ...)
    return co
end

function coroutine.wait(seconds, co)
    co = co or corunning()
    waiting[co] = { kind = "seconds", remaining = seconds }
    return coyield()
end

function coroutine.step(frames, co)
    co = co or corunning()
    waiting[co] = { kind = "frames", remaining = frames or 1 }
    return coyield()
end

-- Waits until the URL load has completed; the engine routine runs on the script host.
function coroutine.www(load, co)
    co = co or corunning()
    QuillLua.WaitForUrl(load, co)
    return coyield()
end

function coroutine.stop(co)
    waiting[co] = nil
end
