#include "lua/LuaFileLoader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lua/GuardedCall.h"
#include "lua/LuaError.h"
#include "lua/LuaVM.h"
#include "lua/ModuleReloader.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
}

namespace QuillLua {
namespace {
LuaFileLoader* current = nullptr;

std::string WithLuaEnding(const std::string& name) {
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".lua") == 0) return name;
    return name + ".lua";
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Every "?" is replaced, so "/s/?/?.lua" with "ui" gives "/s/ui/ui.lua".
std::string Expand(const std::string& pattern, const std::string& name) {
    std::string out;
    for (char c : pattern) {
        if (c == '?') out += name;
        else out += c;
    }
    return out;
}

// package.loaders entry: require "a.b" reads a/b.lua through the loader.
int Searcher(lua_State* L) {
    if (!lua_isstring(L, 1)) throw LuaError("bad argument #1 to the script loader (string expected)");
    std::string module = lua_tostring(L, 1);
    std::replace(module.begin(), module.end(), '.', '/');
    LuaFileLoader* loader = LuaFileLoader::Instance();
    std::optional<LuaFileLoader::File> file;
    if (loader) file = loader->ReadFile(module);
    if (!file) {
        std::string why = "\n\tno file '" + module + ".lua' in the script search paths";
        lua_pushlstring(L, why.data(), why.size());
        return 1;
    }
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size(), file->chunkName.c_str()) != 0)
        throw LuaError(lua_tostring(L, -1));
    if (LuaVM* vm = LuaVM::From(L); vm && vm->moduleReloader())
        vm->moduleReloader()->Track(lua_tostring(L, 1), file->path, file->chunkName);
    return 1;
}
}  // namespace

LuaFileLoader::LuaFileLoader() { current = this; }

LuaFileLoader::~LuaFileLoader() {
    // A newer loader may have taken over; destroying the older one must leave it in place.
    if (current == this) current = nullptr;
}

LuaFileLoader* LuaFileLoader::Instance() { return current; }

void LuaFileLoader::AddSearchPath(const std::string& folder) {
    std::string path = folder;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || !std::filesystem::path(path).is_absolute())
        throw LuaError("script search path must be absolute: " + folder);
    if (path.back() != '/') path += '/';
    AddPattern(path + "?.lua");
}

void LuaFileLoader::AddPattern(const std::string& pattern) {
    // Order is priority, so a repeated pattern keeps its first place. Empty ones come from ";;" in
    // package.path.
    if (pattern.empty() || std::find(patterns_.begin(), patterns_.end(), pattern) != patterns_.end()) return;
    patterns_.push_back(pattern);
}

std::optional<std::string> LuaFileLoader::FindFile(const std::string& name) const {
    std::string file = WithLuaEnding(name);
    // Both "ui/main" and "ui/main.lua" become "ui/main", so a pattern ending in ".lua" does not
    // double it.
    std::string bare = file.substr(0, file.size() - 4);
    for (const auto& p : patterns_) {
        std::string candidate = Expand(p, bare);
        if (IsRegularFile(candidate)) return candidate;
    }
    if (!fallback_.empty() && IsRegularFile(fallback_ + "/" + file)) return fallback_ + "/" + file;
    return std::nullopt;
}

std::optional<LuaFileLoader::File> LuaFileLoader::ReadFromPatterns(const std::string& name, bool useFallback) const {
    std::string file = WithLuaEnding(name);
    std::string bare = file.substr(0, file.size() - 4);
    std::vector<std::string> candidates;
    for (const auto& p : patterns_) candidates.push_back(Expand(p, bare));
    if (useFallback && !fallback_.empty()) candidates.push_back(fallback_ + "/" + file);
    for (const auto& candidate : candidates) {
        if (!IsRegularFile(candidate)) continue;
        std::ifstream in(candidate, std::ios::binary);
        // A file that exists but cannot be opened is passed over for the next candidate, where
        // FindFile would return its path.
        if (!in) continue;
        File f{candidate, "@" + file, VellumEngine::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
        return f;
    }
    return std::nullopt;
}

std::optional<LuaFileLoader::File> LuaFileLoader::ReadFile(const std::string& name) const {
    return ReadFromPatterns(name, true);
}

void LuaFileLoader::InstallInto(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    if (const char* path = lua_tostring(L, -1)) {
        std::string all = path;
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(';', start);
            if (end == std::string::npos) end = all.size();
            AddPattern(all.substr(start, end - start));
            start = end + 1;
        }
    }
    lua_pop(L, 1);
    lua_getfield(L, -1, "loaders");
    // Shift the existing loaders up by one and put ours first.
    int n = int(lua_objlen(L, -1));
    // Going from the top down keeps an entry from being overwritten before it has moved: with 4
    // loaders, 4 goes to 5, then 3 to 4, down to 1 to 2.
    for (int i = n; i >= 1; --i) {
        lua_rawgeti(L, -1, i);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushcfunction(L, Guarded<Searcher>);
    lua_rawseti(L, -2, 1);
    lua_pop(L, 2);
}

}  // namespace QuillLua
