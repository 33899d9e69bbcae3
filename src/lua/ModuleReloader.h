#pragma once
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <luajit-2.1/lua.h>
}

namespace QuillLua {

class LuaVM;

// Live reload of the Lua modules that `require` found through the script loader: when a
// module's file changes on disk, its chunk runs again and the new functions replace the old
// ones in the module table that package.loaded (and every module holding it) has, so the
// next call runs the new code; the values the table holds (the module's state) stay, and
// the new functions see the old table where their chunk had its own. A file that fails to
// load or to run keeps the old code, and one error line says why with file and line. A file
// required under two names reloads once. For developers (the player's --watch).
class ModuleReloader {
public:
    explicit ModuleReloader(LuaVM& vm) : vm_(vm) {}

    // The player's --watch: VMs made afterwards reload their modules (LuaVM::Start).
    static void SetWatching(bool on);
    static bool watching();

    // Files that are not reloaded in place (the entry scripts, which restart the game).
    void Exclude(const std::string& path);
    // require found module name in the file at path, loaded under chunkName.
    void Track(const std::string& name, const std::string& path, const std::string& chunkName);
    // Reloads what changed since the last look; returns how many files were reloaded.
    int Poll();

private:
    struct Stamp {
        bool exists = false;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified{};
        bool operator==(const Stamp&) const = default;
    };
    struct Module {
        std::string path, chunkName;
        std::vector<std::string> names;  // every name it was required under
        Stamp stamp;
        std::size_t digest = 0;  // of the text last loaded
    };
    static Stamp Look(const std::string& path);
    static std::string Read(const std::string& path);
    // A change the stamp may not show: a rewrite of the same size within the file system's
    // time granularity. Files changed in the last seconds are compared by content too.
    static bool RecentlyModified(const Stamp& stamp);
    void Reload(const Module& module, const std::string& text);
    // Pushes the function that merges a fresh module into the old tables (made once).
    void PushMerge(lua_State* L);

    LuaVM& vm_;
    std::vector<Module> modules_;
    std::set<std::string> excluded_;
    int mergeRef_ = -2;  // LUA_NOREF
};

}  // namespace QuillLua
