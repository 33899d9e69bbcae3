#include "lua/ModuleReloader.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/Console.h"
#include "lua/LuaError.h"
#include "lua/LuaVM.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
}

namespace QuillLua {
namespace {
bool watchingFlag = false;

// merge(chunk, name, old1, old2, ...): runs the chunk as require would, then moves the new
// module into the old tables. Functions replace functions; tables that both have are
// merged the same way; other values stay as the old table has them (the module's state),
// and keys only the new module has are added. The new functions' upvalues that hold a new
// table (the chunk's own "local M = {}") are pointed at the old table it was merged into.
const char* kMerge = R"LUA(
local chunk, name = ...
local olds = { select(3, ...) }
local new = chunk(name)
if type(new) ~= "table" then
    return "its chunk returned " .. type(new) .. ", not a table: the holders keep the old value"
end
local into, merged = {}, {}
local function merge(old, fresh)
    if old == fresh then return end
    merged[old] = merged[old] or {}
    if merged[old][fresh] then return end
    merged[old][fresh] = true
    into[fresh] = into[fresh] or old  -- the first old table is the one new code sees
    for k, v in pairs(fresh) do
        local was = rawget(old, k)
        if type(v) == "function" then rawset(old, k, v)
        elseif type(v) == "table" and type(was) == "table" then merge(was, v)
        elseif was == nil then rawset(old, k, v) end
    end
end
for _, old in ipairs(olds) do merge(old, new) end
local seen = {}
local function rebind(f)
    if seen[f] then return end
    seen[f] = true
    if debug.getinfo(f, "S").what == "C" then return end  -- a native function's upvalues are its own
    for i = 1, 255 do
        local upname, value = debug.getupvalue(f, i)
        if upname == nil then break end
        if type(value) == "table" and into[value] then debug.setupvalue(f, i, into[value])
        elseif type(value) == "function" then rebind(value) end
    end
end
local walked = {}
local function walk(t)
    if walked[t] then return end
    walked[t] = true
    for _, v in pairs(t) do
        if type(v) == "function" then rebind(v) elseif type(v) == "table" then walk(v) end
    end
end
walk(new)
for _, old in ipairs(olds) do walk(old) end
return nil
)LUA";
}  // namespace

void ModuleReloader::SetWatching(bool on) { watchingFlag = on; }
bool ModuleReloader::watching() { return watchingFlag; }

ModuleReloader::Stamp ModuleReloader::Look(const std::string& path) {
    Stamp stamp;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        stamp.exists = true;
        stamp.size = std::filesystem::file_size(path, ec);
        stamp.modified = std::filesystem::last_write_time(path, ec);
    }
    return stamp;
}

std::string ModuleReloader::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ModuleReloader::RecentlyModified(const Stamp& stamp) {
    return stamp.exists && std::filesystem::file_time_type::clock::now() - stamp.modified < std::chrono::seconds(3);
}

void ModuleReloader::Exclude(const std::string& path) {
    std::error_code ec;
    excluded_.insert(std::filesystem::weakly_canonical(path, ec).string());
}

void ModuleReloader::Track(const std::string& name, const std::string& path, const std::string& chunkName) {
    std::error_code ec;
    std::string canonical = std::filesystem::weakly_canonical(path, ec).string();
    if (ec) canonical = path;
    if (excluded_.count(canonical)) return;
    for (Module& m : modules_) {
        if (m.path != canonical) continue;
        for (const std::string& known : m.names)
            if (known == name) return;
        m.names.push_back(name);
        return;
    }
    modules_.push_back({canonical, chunkName, {name}, Look(canonical), std::hash<std::string>{}(Read(canonical))});
}

int ModuleReloader::Poll() {
    int reloaded = 0;
    for (size_t i = 0; i < modules_.size(); ++i) {  // a reload may require new modules
        Module& module = modules_[i];
        Stamp now = Look(module.path);
        if (now == module.stamp && !RecentlyModified(now)) continue;
        module.stamp = now;
        if (!now.exists) continue;  // removed: the code in memory stays
        std::string text = Read(module.path);
        std::size_t digest = std::hash<std::string>{}(text);
        if (digest == module.digest) continue;
        module.digest = digest;
        Reload(Module(module), text);  // a copy: a reload may require new modules
        ++reloaded;
    }
    return reloaded;
}

void ModuleReloader::PushMerge(lua_State* L) {
    if (mergeRef_ == -2) {
        if (luaL_loadbuffer(L, kMerge, std::char_traits<char>::length(kMerge), "=module reload") != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            throw LuaError(error);
        }
        mergeRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, mergeRef_);
}

void ModuleReloader::Reload(const Module& module, const std::string& text) {
    using VellumEngine::Console;
    using VellumEngine::LogType;
    lua_State* L = vm_.L();
    if (!L) return;
    std::string label = "module " + module.names.front() + " (" + module.path + ")";
    int top = lua_gettop(L);
    try {
        PushMerge(L);
        if (luaL_loadbuffer(L, text.data(), text.size(), module.chunkName.c_str()) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_settop(L, top);
            throw LuaError(error);
        }
        lua_pushstring(L, module.names.front().c_str());
        int args = 2;
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        int loaded = lua_gettop(L);
        const char* otherValue = nullptr;  // what a module that is not a table holds
        for (const std::string& name : module.names) {
            lua_getfield(L, loaded, name.c_str());
            if (!lua_istable(L, -1) && !lua_isnil(L, -1)) otherValue = luaL_typename(L, -1);
            if (lua_istable(L, -1)) {
                lua_insert(L, loaded);  // keep the arguments below the loaded table
                ++loaded;
                ++args;
            } else {
                lua_pop(L, 1);
            }
        }
        lua_remove(L, loaded);
        if (args == 2) {  // never loaded (it failed the first time): the next require loads it
            if (otherValue)
                Console::Write(LogType::Warning, label + ": its value is a " + otherValue +
                                                     ", not a table: the holders keep the old value");
            lua_settop(L, top);
            return;
        }
        ReportedCallScope reported;  // a failed reload is told here; it keeps the old code
        vm_.ProtectedCall(args, 1);
        if (const char* warning = lua_tostring(L, -1)) Console::Write(LogType::Warning, label + ": " + warning);
        else Console::Write(LogType::Log, "reloaded " + label);
    } catch (const std::exception& e) {
        Console::Write(LogType::Error, label + " keeps its old code: " + e.what());
    }
    lua_settop(L, top);
}

}  // namespace QuillLua
