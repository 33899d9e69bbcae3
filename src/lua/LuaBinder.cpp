#include "lua/LuaBinder.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>

extern "C" {
#include <luajit-2.1/lauxlib.h>
}

namespace QuillLua {

namespace {
char kClassTables, kClassOfTable, kFactories, kDerivedTables, kPlaceholders;

// The metamethods of script classes are Lua closures, so that the JIT compiles method and
// property lookups; only the getters, setters and methods themselves are native.
const char kFactoriesChunk[] = R"lua(
local rawget, rawset, error, tostring, type, setmetatable = rawget, rawset, error, tostring, type, setmetatable
local mathMetatables = ...
local f = {}
-- Properties of math values cross the native side as their numbers; the table is made, or
-- read, here, where the JIT sees it. mathGetter.Vector3(get) gives the property's getter
-- for get(self) -> x, y, z; mathSetter.Vector3(set) its setter for set(self, x, y, z).
f.mathGetter, f.mathSetter = {}, {}
for kind, fields in pairs({ Vector2 = "x y", Vector3 = "x y z", Vector4 = "x y z w", Color = "r g b a",
                             Rect = "x y width height" }) do
    local names, made, read = {}, {}, {}
    for name in fields:gmatch("%S+") do
        names[#names + 1] = name
        made[#made + 1] = name .. " = " .. name
        read[#read + 1] = "v." .. name
    end
    local source = "local setmetatable, type, metatables = ...\n" ..
        "return function(get) return function(self) local " .. table.concat(names, ", ") .. " = get(self) " ..
        "return setmetatable({ " .. table.concat(made, ", ") .. " }, metatables." .. kind .. ") end end, " ..
        -- Anything but a table goes to the native setter as it is, which refuses it.
        "function(set) return function(self, v) if type(v) ~= 'table' then return set(self, v) end " ..
        "return set(self, " .. table.concat(read, ", ") .. ") end end"
    f.mathGetter[kind], f.mathSetter[kind] = loadstring(source, "=QuillLua.math")(setmetatable, type, mathMetatables)
end
-- Leaf math properties: the accessors are called through the FFI, so that a trace runs
-- through them, the table's making and reading included. slow(self[, v]) is the guarded
-- path, for what they refuse (a destroyed object, a wrong value), which raises the error.
-- The FFI hands a userdata's block, or a light userdata's raw pointer, to the native side
-- as it is: only an object whose metatable is one of the binding's instance metatables
-- goes that way (a light userdata, such as another library's 64-bit value, has none).
local hasFfi, ffi = pcall(require, "ffi")
local getmetatable = getmetatable
local instanceMetatables = setmetatable({}, { __mode = "k" })
function f.markInstanceMetatable(mt)
    instanceMetatables[mt] = true
    return mt
end
f.leafGetter, f.leafSetter = {}, {}
if hasFfi then
    local Get = ffi.typeof("int (*)(void*, double*)")
    local Set = ffi.typeof("int (*)(void*, double, double, double, double)")
    for kind, fields in pairs({ Vector2 = "x y", Vector3 = "x y z", Vector4 = "x y z w", Color = "r g b a",
                                 Rect = "x y width height" }) do
        local made, read, args = {}, {}, {}
        local i = 0
        for name in fields:gmatch("%S+") do
            made[#made + 1] = name .. " = out[" .. i .. "]"
            local fallback = name == "a" and "1" or "0"  -- a colour without alpha is opaque
            read[#read + 1] = "local " .. name .. " = v." .. name .. " if type(" .. name .. ") ~= 'number' then " .. name .. " = " .. fallback .. " end"
            args[#args + 1] = name
            i = i + 1
        end
        while #args < 4 do args[#args + 1] = "0" end
        local source = "local setmetatable, type, metatables, ffi, Get, Set, getmetatable, ours = ...\n" ..
            "return function(address, slow) local get, out = ffi.cast(Get, address), ffi.new('double[4]') " ..
            "return function(self) if not ours[getmetatable(self)] or get(self, out) ~= 0 then return slow(self) end " ..
            "return setmetatable({ " .. table.concat(made, ", ") .. " }, metatables." .. kind .. ") end end, " ..
            "function(address, slow) local set = ffi.cast(Set, address) " ..
            "return function(self, v) if type(v) ~= 'table' or not ours[getmetatable(self)] then return slow(self, v) end " .. table.concat(read, " ") ..
            " if set(self, " .. table.concat(args, ", ") .. ") ~= 0 then return slow(self, v) end end end"
        f.leafGetter[kind], f.leafSetter[kind] = loadstring(source, "=QuillLua.leaf")(setmetatable, type, mathMetatables, ffi, Get, Set,
                                                                                   getmetatable, instanceMetatables)
    end
end
-- Leaf methods: leafMethod(address, slow, kinds, result) gives the method's closure for
-- parameter kinds such as "nb" (a number, then a boolean) and a result kind ("n", "b" or
-- ""), one maker per shape. Anything the native side would refuse goes to slow, the
-- guarded path, with the arguments as they came.
local leafMethodMakers = {}
if hasFfi then
    local Call = ffi.typeof("int (*)(void*, const double*, double*)")
    local Failure = ffi.typeof("const char* (*)(void)")
    function f.leafMethod(address, slow, kinds, result, failure)
        local shape = kinds .. ":" .. result
        local make = leafMethodMakers[shape]
        if make == nil then
            local names, checks, stores = { "self" }, {}, {}
            for i = 1, #kinds do
                local a = "a" .. i
                names[#names + 1] = a
                if kinds:sub(i, i) == "b" then
                    checks[#checks + 1] = " or type(" .. a .. ") ~= 'boolean'"
                    stores[#stores + 1] = "args[" .. (i - 1) .. "] = " .. a .. " and 1 or 0"
                else
                    checks[#checks + 1] = " or type(" .. a .. ") ~= 'number'"
                    stores[#stores + 1] = "args[" .. (i - 1) .. "] = " .. a
                end
            end
            names[#names + 1] = "..."
            local all = table.concat(names, ", ")
            local give = result == "n" and "return out[0]" or result == "b" and "return out[0] ~= 0" or "return"
            local source = "local ffi, Call, Failure, getmetatable, ours, select, type, error = ...\n" ..
                "return function(address, slow, failure) local call, failed = ffi.cast(Call, address), ffi.cast(Failure, failure) " ..
                "local args, out = ffi.new('double[?]', " .. math.max(#kinds, 1) .. "), ffi.new('double[1]') " ..
                "return function(" .. all .. ") " ..
                "if select('#', ...) ~= 0 or not ours[getmetatable(self)]" .. table.concat(checks) ..
                " then return slow(" .. all .. ") end " .. table.concat(stores, " ") ..
                " local r = call(self, args, out) if r == 0 then " .. give .. " end " ..
                "if r == 1 then return slow(" .. all .. ") end error(ffi.string(failed()), 0) end end"
            make = loadstring(source, "=QuillLua.leaf")(ffi, Call, Failure, getmetatable, instanceMetatables, select, type, error)
            leafMethodMakers[shape] = make
        end
        return make(address, slow, failure)
    end
end
function f.instanceIndex(methods, getters, constants)
    return function(self, k)
        local v = rawget(methods, k)
        if v ~= nil then return v end
        local g = rawget(getters, k)
        if g ~= nil then return g(self) end
        -- A number indexes a list class (its get_Item), as list[0] does in the engine's language.
        if type(k) == "number" then
            local item = rawget(methods, "get_Item")
            if item ~= nil then return item(self, k) end
        end
        return rawget(constants, k)
    end
end
function f.instanceNewIndex(setters, name, methods)
    return function(self, k, v)
        local s = rawget(setters, k)
        if s ~= nil then return s(self, v) end
        if type(k) == "number" then
            local item = rawget(methods, "set_Item")
            if item ~= nil then return item(self, k, v) end
        end
        error("field or property '" .. tostring(k) .. "' of " .. name .. " does not exist or cannot be set", 2)
    end
end
function f.staticIndex(getters, constants, base)
    return function(t, k)
        local c = rawget(constants, k)
        if c ~= nil then return c end
        local g = rawget(getters, k)
        if g ~= nil then return g() end
        if base ~= nil then return base[k] end
        return nil
    end
end
-- Static properties without a setter and constants are read-only; any other key is the
-- script's own and lands in the class table.
function f.staticNewIndex(setters, getters, constants, name)
    return function(t, k, v)
        local s = rawget(setters, k)
        if s ~= nil then return s(v) end
        if rawget(getters, k) ~= nil or rawget(constants, k) ~= nil then
            error("field or property '" .. tostring(k) .. "' of " .. name .. " does not exist or cannot be set", 2)
        end
        rawset(t, k, v)
    end
end
-- The stand-in of a global class that waits for its first use: any use registers the
-- class into this same table, then goes on as the class's own.
function f.placeholder(register)
    local function class(t) register() return t end
    return {
        __index = function(t, k) return class(t)[k] end,
        __newindex = function(t, k, v) class(t)[k] = v end,
        __call = function(t, ...) return class(t)(...) end,
        __tostring = function(t) return tostring(class(t)) end,
    }
end
return f
)lua";

// Methods with one form check their arguments while getting them.
int DispatchSingle(lua_State* L, const MethodSet* set, int top) {
    const MethodForm& form = set->forms.front();
    // The count is checked here, the types inside callChecked. With three parameters and
    // Defaults(1), minArgs is 2 and maxArgs 3, so a call with two values passes; top goes along so
    // that the missing third is read as nil without a type check.
    if (top < form.minArgs || top > form.maxArgs) {
        lua_pushlstring(L, set->errorText.data(), set->errorText.size());
        return lua_error(L);
    }
    return GuardedCall(L, [set]() -> const std::string& { return set->errorText; },
                       [&] { return form.callChecked(L, form.callable.get(), top); });
}

// Entry point of methods with several forms, or with one form that has no direct function. Forms
// are tried in the order they were registered and the first whose count and types fit wins, so a
// form with narrower types must be registered before a wider one that would also accept its
// arguments.
int Dispatch(lua_State* L) {
    const auto* set = static_cast<const MethodSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    int top = lua_gettop(L);
    if (set->forms.size() == 1) return DispatchSingle(L, set, top);
    const MethodForm* chosen = nullptr;
    for (const MethodForm& form : set->forms) {
        if (top >= form.minArgs && top <= form.maxArgs && form.check(L, top)) {
            chosen = &form;
            break;
        }
    }
    if (!chosen) {
        // Raised directly, outside GuardedCall: no local here has a destructor that the jump of
        // lua_error could skip.
        lua_pushlstring(L, set->errorText.data(), set->errorText.size());
        return lua_error(L);
    }
    if (top < chosen->maxArgs) lua_settop(L, chosen->maxArgs);  // left-out arguments read as nil
    return GuardedCall(L, [set]() -> const std::string& { return set->errorText; },
                       [&] { return chosen->call(L, chosen->callable.get()); });
}

// __index of a module with classes registered on first use: upvalue 1 is the table of
// waiting names (name -> their class).
int LazyModuleIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // Not a waiting name: no result, which the script reads as nil.
    if (!info) return 0;
    // The name leaves the waiting table before the registration runs, so a lookup of it in the
    // meantime ends as nil above instead of starting over. Nothing here puts it back when the
    // registration fails.
    lua_pushvalue(L, 2);
    lua_pushnil(L);
    lua_rawset(L, lua_upvalueindex(1));  // once
    // Rethrown as a LuaError so that the script's message names the class it asked for; Guarded
    // raises it once this frame has unwound.
    try {
        LuaVM::From(L)->deferred().RegisterClassOf(*LuaVM::From(L), info);
    } catch (const std::exception& e) {
        throw LuaError(std::string("cannot register ") + lua_tostring(L, 2) + ": " + e.what());
    }
    lua_pushvalue(L, 2);
    // A raw read, since going through __index again would re-enter this function if the name were
    // absent.
    lua_rawget(L, 1);
    return 1;
}

// A placeholder's register function: upvalue 1 is the class.
int RegisterPlaceholderClass(lua_State* L) {
    const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The placeholder indexes, sets or calls itself again right after this, so by then its
    // metatable must be the class's own; BeginClassTables and EndClassTables see to that by
    // reusing the same table.
    LuaVM::From(L)->deferred().RegisterClassOf(*LuaVM::From(L), info);
    return 0;
}

int ClassTableToString(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

// Leaves the registry table for key on the stack, making it on first use. The weak mode counts
// only at that moment: when the table exists already, mode is ignored.
void PushRegistryTable(lua_State* L, const void* key, const char* mode) {
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    if (mode) {
        lua_newtable(L);
        lua_pushstring(L, mode);
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
    }
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Calls factory `name` of the binding's chunk with the values at the given stack indices
// (0 passes nil).
void CallFactory(lua_State* L, const char* name, std::initializer_list<int> args) {
    // The indices must be absolute: the function and the arguments pushed here move the top, so a
    // negative index would name another value. The factory's one result is left on the stack.
    lua_pushlightuserdata(L, &kFactories);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    for (int i : args) {
        if (i) lua_pushvalue(L, i);
        else lua_pushnil(L);
    }
    lua_call(L, int(args.size()), 1);
}

// Copies the entries that the target lacks, so what a class defines itself wins over what it
// inherits. Both indices must be absolute, and raw access keeps metamethods out. With
// skipConstructor, New stays behind: through a derived class it would build an object of the base.
void CopyMissing(lua_State* L, int from, int to, bool skipConstructor) {
    lua_pushnil(L);
    while (lua_next(L, from) != 0) {
        // The type is tested before lua_tostring, which would turn a number key into a string in
        // place and confuse lua_next.
        bool skip = skipConstructor && lua_type(L, -2) == LUA_TSTRING && std::string(lua_tostring(L, -2)) == "New";
        lua_pushvalue(L, -2);
        lua_rawget(L, to);
        bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!skip && !present) {
            lua_pushvalue(L, -2);
            lua_pushvalue(L, -2);
            lua_rawset(L, to);
        }
        lua_pop(L, 1);
    }
}
// Classes may be registered before their base (the global module comes before the
// engine's): each class's tables are listed under its base, and a class's members reach
// the classes listed under it, and theirs, whenever it is registered.
// A class's six tables (methods, getters, setters, static getters and setters, constants)
// by their stack indices, in the order of kClassTables' entries.
constexpr int kTableCount = 6;

// Gives the members of info to the classes listed under it, then recurses so that their derived
// classes get them too. Say Puppy derives from Dog and Dog from Animal, and Animal is registered
// last: its call fills Dog's tables, then passes those, now with Animal's members, to Puppy. A
// class with nothing listed under it ends the recursion.
void PassMembersDown(lua_State* L, const ClassInfo* info, const int (&tables)[kTableCount]) {
    PushRegistryTable(L, &kDerivedTables, nullptr);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        return;
    }
    int list = lua_gettop(L);
    for (int i = 1, n = int(lua_objlen(L, list)); i <= n; ++i) {
        lua_rawgeti(L, list, i);
        int entry = lua_gettop(L);
        int derivedTables[kTableCount];
        for (int k = 0; k < kTableCount; ++k) {
            lua_rawgeti(L, entry, k + 1);
            derivedTables[k] = lua_gettop(L);
            CopyMissing(L, tables[k], derivedTables[k], k == 0);  // not the constructor
        }
        lua_rawgeti(L, entry, kTableCount + 1);
        const auto* derived = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        PassMembersDown(L, derived, derivedTables);
        // Drops the entry and its six tables, so the stack stays level however many classes are
        // listed.
        lua_settop(L, entry - 1);
    }
    lua_pop(L, 2);
}

bool HasDerivedListed(lua_State* L, const ClassInfo* info) {
    PushRegistryTable(L, &kDerivedTables, nullptr);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
    lua_rawget(L, -2);
    const bool listed = lua_istable(L, -1);
    lua_pop(L, 2);
    return listed;
}

// Works whether or not the base is registered yet, as the list is keyed by the address of the
// base's ClassInfo. An entry holds the six tables at 1 to 6 and the class at 7, the layout
// PassMembersDown reads back.
void ListUnderBase(lua_State* L, const ClassInfo* info, const int (&tables)[kTableCount]) {
    PushRegistryTable(L, &kDerivedTables, nullptr);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(info->base));
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<ClassInfo*>(info->base));
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_createtable(L, kTableCount + 1, 0);
    for (int k = 0; k < kTableCount; ++k) {
        lua_pushvalue(L, tables[k]);
        lua_rawseti(L, -2, k + 1);
    }
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
    lua_rawseti(L, -2, kTableCount + 1);
    // Appends: with two entries listed, lua_objlen gives 2 and the new one goes to 3.
    lua_rawseti(L, -2, int(lua_objlen(L, -2)) + 1);
    lua_pop(L, 2);
}
}  // namespace

// State of the class between BeginClassTables and EndClassTables. The indices are absolute stack
// positions, so whatever a step pushes in between must be popped again, and a binder builds one
// class at a time.
struct LuaBinder::Pending {
    ClassInfo* info = nullptr;
    std::string name;
    // Stack indices of the class's tables: methods, getters, setters, static getters and
    // setters, constants.
    int C = 0, G = 0, S = 0, SG = 0, SS = 0, K = 0;
    // Keyed by name, so that a further AddMethod with the same name adds a form to the set already
    // there.
    std::map<std::string, MethodSet*> sets;
};

LuaBinder::LuaBinder(LuaVM& vm) : vm_(vm) {
    lua_State* L = vm_.L();
    lua_pushlightuserdata(L, &kFactories);
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool ready = lua_istable(L, -1);
    lua_pop(L, 1);
    if (ready) return;
    bool loaded = luaL_loadbuffer(L, kFactoriesChunk, sizeof kFactoriesChunk - 1, "=QuillLua.classes") == 0;
    if (loaded) PushMathMetatables(L);
    if (!loaded || lua_pcall(L, 1, 1, 0) != 0) {
        std::string why = lua_tostring(L, -1);
        lua_pop(L, 1);
        throw LuaError("binding set-up failed: " + why);
    }
    lua_pushlightuserdata(L, &kFactories);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

LuaBinder::~LuaBinder() {
    while (!modules_.empty()) EndModule();
    CompleteInheritance();
}

// Second pass for classes whose base was not registered, or was itself waiting, when
// EndClassTables ran on them. It copies methods, getters and setters; static members and constants
// reach such classes through PassMembersDown. Members a class already has are left alone, as
// CopyMissing skips keys that are present.
void LuaBinder::CompleteInheritance() {
    lua_State* L = this->L();
    int top = lua_gettop(L);
    PushRegistryTable(L, &kClassTables, nullptr);
    int allTables = lua_gettop(L);
    for (ClassInfo* info : lateInheritance_) {
        info->depth = info->base->depth + 1;  // the base's place in its chain is known now
        lua_pushlightuserdata(L, info);
        lua_rawget(L, allTables);
        const int own = lua_gettop(L);
        // Every ancestor, nearest first: what a nearer class defines wins, and a base that
        // itself waited for its own base passes that one's members on too.
        for (const ClassInfo* a = info->base; a && lua_istable(L, own); a = a->base) {
            lua_pushlightuserdata(L, const_cast<ClassInfo*>(a));
            lua_rawget(L, allTables);
            if (lua_istable(L, -1)) {
                const int base = lua_gettop(L);
                for (int k = 1; k <= 3; ++k) {
                    lua_rawgeti(L, base, k);
                    lua_rawgeti(L, own, k);
                    CopyMissing(L, lua_gettop(L) - 1, lua_gettop(L), k == 1);
                    lua_pop(L, 2);
                }
            }
            lua_pop(L, 1);
        }
        lua_settop(L, own - 1);
    }
    lateInheritance_.clear();
    lua_settop(L, top);
}

std::string LuaBinder::ModulePath() const {
    std::string path;
    // Open modules "VellumEngine" and "UI" give "VellumEngine.UI"; with no module open the path is
    // empty.
    for (const auto& [name, ref] : modules_) path += (path.empty() ? "" : ".") + name;
    return path;
}

// Opens the module inside the current one, or among the globals when none is open. An existing
// table of that name is reused, so separate registrations can add to one module. The table is held
// by a registry reference and not on the stack, where the class tables have fixed positions.
void LuaBinder::BeginModule(const std::string& name) {
    lua_State* L = this->L();
    if (modules_.empty()) lua_pushvalue(L, LUA_GLOBALSINDEX);
    else lua_rawgeti(L, LUA_REGISTRYINDEX, modules_.back().second);
    lua_getfield(L, -1, name.c_str());
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, name.c_str());
    }
    modules_.emplace_back(name, luaL_ref(L, LUA_REGISTRYINDEX));
    lua_pop(L, 1);
    if (ApiCatalog::recording()) vm_.catalog().AddModule(ModulePath());
}

void LuaBinder::EndModule() {
    if (modules_.empty()) return;
    luaL_unref(L(), LUA_REGISTRYINDEX, modules_.back().second);
    modules_.pop_back();
}

// While surveying no tables are made: the class is noted as waiting, its builder skips the
// members, and EndClassTables is not called for it. Otherwise the six tables stay on the stack
// until EndClassTables removes them.
void LuaBinder::BeginClassTables(ClassInfo& info, const std::string& name) {
    if (survey_) {
        vm_.deferred().AddClass(&info, survey_);
        if (info.engine) vm_.AddEngineClass(&info);  // an object of it registers it when pushed
        AddWaitingName(name, &info);
        // Classes registered before it (the global module's) need its members now.
        if (HasDerivedListed(L(), &info)) vm_.deferred().RegisterClassOf(vm_, &info);
        return;
    }
    lua_State* L = this->L();
    current_ = std::make_unique<Pending>();
    current_->info = &info;
    current_->name = name;
    if (ApiCatalog::recording()) vm_.catalog().BeginClass(info.fullName, info.base ? info.base->fullName : "", info.engine);
    int* slots[] = {&current_->C, &current_->G, &current_->S, &current_->SG, &current_->SS, &current_->K};
    for (int* slot : slots) {
        lua_newtable(L);
        *slot = lua_gettop(L);
    }
    // A global class that waited keeps the table that scripts may already hold.
    PushRegistryTable(L, &kPlaceholders, nullptr);
    lua_pushlightuserdata(L, &info);
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, -4);  // placeholders[table] = nil
        lua_pushlightuserdata(L, &info);
        lua_pushnil(L);
        lua_rawset(L, -4);  // placeholders[info] = nil
        // With the placeholder's metatable still on, storing the first method would run its
        // __newindex, which asks for the registration again.
        lua_pushnil(L);
        lua_setmetatable(L, -2);  // a plain table while its members go in
        lua_replace(L, current_->C);
        lua_pop(L, 1);
    } else {
        lua_pop(L, 2);
    }
}

// Adds one form under name. The function is made and stored again after each form, because
// PushMethodFunction chooses by their number: a first form may get its direct function, and a
// second replaces that with Dispatch.
void LuaBinder::AddMethod(const std::string& name, MethodForm form, bool isConstructor, bool isStatic) {
    Pending& p = *current_;
    (void)isStatic;  // static and instance methods live in the same class table
    MethodSet*& set = p.sets[name];
    if (!set) {
        auto owned = std::make_shared<MethodSet>();
        owned->errorText = (isConstructor ? "invalid arguments to ctor method: " : "invalid arguments to method: ") +
                           p.info->fullName + "." + name;
        set = owned.get();
        // The Lua closures carry just a raw pointer to the set, so it is handed to the VM, as it
        // has to outlive this binder.
        vm_.Keep(owned);
    }
    if (ApiCatalog::recording())
        vm_.catalog().AddForm(name, isConstructor ? ApiCatalog::Kind::Constructor : ApiCatalog::Kind::Method, isStatic,
                          {form.minArgs, form.maxArgs, form.parameterTypes, form.resultType});
    set->forms.push_back(std::move(form));
    PushMethodFunction(*set);
    lua_setfield(L(), p.C, name.c_str());
}

// The set travels as a light userdata, which Lua neither owns nor frees; Dispatch and the direct
// functions both read it from upvalue 1.
void LuaBinder::PushMethodFunction(const MethodSet& set) {
    lua_State* L = this->L();
    const MethodForm& only = set.forms.front();
    // Both run their body as a guarded call.
    lua_CFunction guardedBody = set.forms.size() == 1 && only.direct ? only.direct : Dispatch;
    lua_pushlightuserdata(L, const_cast<MethodSet*>(&set));
    lua_pushcclosure(L, guardedBody, 1);
}

const MethodSet& LuaBinder::KeptAccessorSet(const std::string& name, MethodForm form) {
    auto owned = std::make_shared<MethodSet>();
    owned->errorText = "invalid arguments to method: " + current_->info->fullName + "." + name;
    owned->forms.push_back(std::move(form));
    const MethodSet& set = *owned;
    vm_.Keep(std::move(owned));
    return set;
}

namespace {
// Pushes the factory table, its group and the group's maker for kind (three values).
void PushAccessorMaker(lua_State* L, const char* group, const char* kind) {
    lua_pushlightuserdata(L, &kFactories);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_getfield(L, -1, group);
    lua_getfield(L, -1, kind);
}
}  // namespace

void LuaBinder::AddProperty(const std::string& name, MethodForm getter, MethodForm* setter, bool isStatic) {
    lua_State* L = this->L();
    Pending& p = *current_;
    auto bind = [&](MethodForm form, int table) {
        PushMethodFunction(KeptAccessorSet(name, std::move(form)));
        lua_setfield(L, table, name.c_str());
    };
    if (ApiCatalog::recording())
        vm_.catalog().AddProperty(name, isStatic, setter != nullptr,
                              {getter.minArgs, getter.maxArgs, getter.parameterTypes, getter.resultType});
    bind(std::move(getter), isStatic ? p.SG : p.G);
    if (setter) bind(std::move(*setter), isStatic ? p.SS : p.S);
}

void LuaBinder::AddMathProperty(const std::string& name, const char* kind, MethodForm getter, lua_CFunction get,
                                MethodForm* setter, lua_CFunction set) {
    lua_State* L = this->L();
    Pending& p = *current_;
    if (ApiCatalog::recording())
        vm_.catalog().AddProperty(name, false, setter != nullptr,
                              {getter.minArgs, getter.maxArgs, getter.parameterTypes, getter.resultType});
    auto bind = [&](MethodForm form, lua_CFunction function, const char* factory, int table) {
        const MethodSet& set = KeptAccessorSet(name, std::move(form));
        PushAccessorMaker(L, factory, kind);
        lua_pushlightuserdata(L, const_cast<MethodSet*>(&set));
        lua_pushcclosure(L, function, 1);
        lua_call(L, 1, 1);
        lua_setfield(L, table, name.c_str());
        lua_pop(L, 2);
    };
    bind(std::move(getter), get, "mathGetter", p.G);
    if (setter) bind(std::move(*setter), set, "mathSetter", p.S);
}

namespace {
thread_local std::string leafFailure;
}
const char* LeafFailure() noexcept { return leafFailure.c_str(); }
void KeepLeafFailure(const char* message) noexcept {
    try {
        leafFailure = message;
    } catch (...) {
        leafFailure.clear();
    }
}

void LuaBinder::AddLeafMethod(const std::string& name, MethodForm form, void* call, const std::string& parameterKinds,
                              const std::string& resultKind) {
    lua_State* L = this->L();
    Pending& p = *current_;
    lua_pushlightuserdata(L, &kFactories);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_getfield(L, -1, "leafMethod");
    const bool hasFfi = lua_isfunction(L, -1);
    lua_pop(L, 2);
    if (!hasFfi || p.sets.count(name)) {
        // Without the FFI, or beside other forms, it is an ordinary method.
        AddMethod(name, std::move(form), false, false);
        return;
    }
    AddMethod(name, std::move(form), false, false);  // the set, its text and the catalog entry
    lua_pushlightuserdata(L, &kFactories);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_getfield(L, -1, "leafMethod");
    lua_pushlightuserdata(L, call);
    lua_getfield(L, p.C, name.c_str());  // the guarded path
    lua_pushlstring(L, parameterKinds.data(), parameterKinds.size());
    lua_pushlstring(L, resultKind.data(), resultKind.size());
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&LeafFailure));
    lua_call(L, 5, 1);
    lua_setfield(L, p.C, name.c_str());
    lua_pop(L, 1);
}

void LuaBinder::AddLeafMathProperty(const std::string& name, const char* kind, MethodForm getter, void* get,
                                    MethodForm setter, void* set) {
    lua_State* L = this->L();
    PushAccessorMaker(L, "leafGetter", kind);
    const bool hasFfi = lua_isfunction(L, -1);
    lua_pop(L, 3);
    if (!hasFfi) {
        AddProperty(name, std::move(getter), &setter, false);
        return;
    }
    Pending& p = *current_;
    if (ApiCatalog::recording())
        vm_.catalog().AddProperty(name, false, true, {getter.minArgs, getter.maxArgs, getter.parameterTypes, getter.resultType});
    auto bind = [&](MethodForm form, void* function, const char* factory, int table) {
        const MethodSet& set = KeptAccessorSet(name, std::move(form));
        PushAccessorMaker(L, factory, kind);
        lua_pushlightuserdata(L, function);
        PushMethodFunction(set);  // the guarded path
        lua_call(L, 2, 1);
        lua_setfield(L, table, name.c_str());
        lua_pop(L, 2);
    };
    bind(std::move(getter), get, "leafGetter", p.G);
    bind(std::move(setter), set, "leafSetter", p.S);
}

void LuaBinder::AddConstant(const std::string& name, double value) {
    if (ApiCatalog::recording()) {
        char text[32];
        // 17 significant digits are enough to read back the same double, and the longest such
        // text, 24 characters, fits the buffer.
        std::snprintf(text, sizeof text, "%.17g", value);
        vm_.catalog().AddConstant(name, text);
    }
    lua_pushnumber(L(), value);
    lua_setfield(L(), current_->K, name.c_str());
}

void LuaBinder::AddConstant(const std::string& name, const std::string& value) {
    if (ApiCatalog::recording()) vm_.catalog().AddConstant(name, "\"" + value + "\"");
    lua_pushlstring(L(), value.data(), value.size());
    lua_setfield(L(), current_->K, name.c_str());
}

void LuaBinder::EndClassTables() {
    lua_State* L = this->L();
    Pending& p = *current_;
    ClassInfo& info = *p.info;
    int top = lua_gettop(L);

    PushRegistryTable(L, &kClassTables, nullptr);
    int allTables = lua_gettop(L);
    int baseC = 0;
    if (info.base) {
        // A base registered later (an engine behaviour below a class of the global module),
        // or one that still waits for its own base, passes its members on at the end.
        bool baseWaits = std::find(lateInheritance_.begin(), lateInheritance_.end(), info.base) != lateInheritance_.end();
        lua_pushlightuserdata(L, const_cast<ClassInfo*>(info.base));
        lua_rawget(L, allTables);
        if (!lua_istable(L, -1) || baseWaits) lateInheritance_.push_back(&info);
        if (lua_istable(L, -1)) {
            int baseTables = lua_gettop(L);
            lua_rawgeti(L, baseTables, 1);
            baseC = lua_gettop(L);
            CopyMissing(L, baseC, p.C, true);
            const int inherited[] = {p.G, p.S, p.SG, p.SS, p.K};
            for (int i = 0; i < 5; ++i) {
                lua_rawgeti(L, baseTables, i + 2);
                CopyMissing(L, lua_gettop(L), inherited[i], false);
                lua_pop(L, 1);
            }
        }
    }

    // Instance metatable, stored in the registry under the class's info.
    lua_newtable(L);
    int im = lua_gettop(L);
    CallFactory(L, "markInstanceMetatable", {im});
    lua_pop(L, 1);
    CallFactory(L, "instanceIndex", {p.C, p.G, p.K});
    lua_setfield(L, im, "__index");
    lua_pushstring(L, info.fullName.c_str());
    int nameIdx = lua_gettop(L);
    CallFactory(L, "instanceNewIndex", {p.S, nameIdx, p.C});
    lua_setfield(L, im, "__newindex");
    lua_pushvalue(L, im);
    PushBoxMetamethods(L);
    lua_pop(L, 1);
    if (!info.engine) {
        lua_pushnil(L);
        lua_setfield(L, im, "__eq");  // plain objects compare by identity
    }
    lua_pushlightuserdata(L, &info);
    lua_pushvalue(L, im);
    lua_rawset(L, LUA_REGISTRYINDEX);

    // Class table metatable: static properties, and the base class for the rest.
    lua_newtable(L);
    int cm = lua_gettop(L);
    CallFactory(L, "staticIndex", {p.SG, p.K, baseC});
    lua_setfield(L, cm, "__index");
    CallFactory(L, "staticNewIndex", {p.SS, p.SG, p.K, nameIdx});
    lua_setfield(L, cm, "__newindex");
    lua_pushstring(L, info.fullName.c_str());
    lua_pushcclosure(L, Guarded<ClassTableToString>, 1);
    lua_setfield(L, cm, "__tostring");
    lua_setmetatable(L, p.C);

    // Remember the tables for derived classes, and the class of the table.
    lua_pushlightuserdata(L, &info);
    const int tables[kTableCount] = {p.C, p.G, p.S, p.SG, p.SS, p.K};
    lua_createtable(L, kTableCount, 0);
    for (int i = 0; i < kTableCount; ++i) {
        lua_pushvalue(L, tables[i]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_rawset(L, allTables);
    if (info.base) ListUnderBase(L, &info, tables);
    PassMembersDown(L, &info, tables);

    PushRegistryTable(L, &kClassOfTable, "k");
    lua_pushvalue(L, p.C);
    lua_pushlightuserdata(L, &info);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    // Place the class in its module.
    if (modules_.empty()) lua_pushvalue(L, LUA_GLOBALSINDEX);
    else lua_rawgeti(L, LUA_REGISTRYINDEX, modules_.back().second);
    lua_pushvalue(L, p.C);
    lua_setfield(L, -2, p.name.c_str());

    if (info.engine) vm_.AddEngineClass(&info);
    lua_settop(L, top - 6);
    current_.reset();
}

// The waiting entry takes its name from the class builder inside registrar; the name given here
// goes only into the catalog, after the module path.
void LuaBinder::LazyClass(const std::string& name, Registrar registrar) {
    Survey(registrar);
    if (ApiCatalog::recording()) vm_.catalog().AddLazyClass(ModulePath().empty() ? name : ModulePath() + "." + name);
}

// While the catalog records, the registrar runs in full, because a survey skips the members that
// the catalog is to list.
void LuaBinder::Deferred(Registrar registrar) {
    if (ApiCatalog::recording()) registrar(*this);
    else Survey(registrar);
}

// Runs the registrar with survey_ set, so its builders reach BeginClassTables but skip their
// members. The module path is stored with the group, as the later run needs the same module. The
// previous value comes back afterwards because a registrar may itself call Deferred.
void LuaBinder::Survey(Registrar registrar) {
    DeferredClasses::Group* outer = survey_;
    survey_ = vm_.deferred().AddGroup(registrar, ModulePath());
    registrar(*this);
    survey_ = outer;
}

// A module gets one metatable, made with its first waiting class; later names go into the table
// held as upvalue 1 of its __index. A metatable found here is taken to be of that form, so a
// module table must not be given a different one.
void LuaBinder::AddWaitingName(const std::string& name, const ClassInfo* info) {
    lua_State* L = this->L();
    if (modules_.empty()) return AddPlaceholder(name, info);
    lua_rawgeti(L, LUA_REGISTRYINDEX, modules_.back().second);
    int module = lua_gettop(L);
    if (!lua_getmetatable(L, module)) {
        lua_newtable(L);  // metatable
        lua_newtable(L);  // waiting names
        lua_pushcclosure(L, Guarded<LazyModuleIndex>, 1);
        lua_setfield(L, -2, "__index");
        lua_pushvalue(L, -1);
        lua_setmetatable(L, module);
    }
    // Both paths arrive here with the metatable on top of the stack.
    lua_getfield(L, -1, "__index");
    lua_getupvalue(L, -1, 1);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
    lua_setfield(L, -2, name.c_str());
    lua_settop(L, module - 1);
}

void LuaBinder::AddPlaceholder(const std::string& name, const ClassInfo* info) {
    lua_State* L = this->L();
    const int top = lua_gettop(L);
    lua_newtable(L);
    const int table = lua_gettop(L);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
    lua_pushcclosure(L, Guarded<RegisterPlaceholderClass>, 1);
    const int registerFunction = lua_gettop(L);
    CallFactory(L, "placeholder", {registerFunction});
    lua_setmetatable(L, table);
    // The map goes both ways: from the class, BeginClassTables finds the table to reuse; from the
    // table, ClassOfTable finds the class when a script passes it on before any other use.
    PushRegistryTable(L, &kPlaceholders, nullptr);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
    lua_pushvalue(L, table);
    lua_rawset(L, -3);
    lua_pushvalue(L, table);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
    lua_rawset(L, -3);
    lua_pushvalue(L, table);
    lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
    lua_settop(L, top);
}

const ClassInfo* LuaBinder::ClassOfTable(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) return nullptr;
    // Made absolute because the pushes below move the top: -1 with three values on the stack
    // becomes 3. Pseudo-indices, at or below LUA_REGISTRYINDEX, stay as they are.
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    // Registered classes, then global classes still waiting (handing one over is a use).
    for (const char* key : {&kClassOfTable, &kPlaceholders}) {
        lua_pushlightuserdata(L, const_cast<char*>(key));
        lua_rawget(L, LUA_REGISTRYINDEX);
        const ClassInfo* info = nullptr;
        // Either table may not exist yet, when no class has been registered or no global one
        // deferred.
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, idx);
            lua_rawget(L, -2);
            info = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        if (info && key == &kClassOfTable) return info;
        // The class is registered before it is returned, so the caller does not get one that still
        // waits.
        if (info && LuaVM::From(L)->deferred().RegisterClassOf(*LuaVM::From(L), info)) return info;
    }
    return nullptr;
}

}  // namespace QuillLua
