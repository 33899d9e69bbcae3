#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/Bytes.h"

extern "C" {
#include <luajit-2.1/lua.h>
}

namespace QuillLua {

// The binding layer's script file loader: an ordered list of "?" patterns. It is installed
// as the first entry of package.loaders, so require and DoFile both read through it.
// Constructing one makes it the loader of the whole process.
class LuaFileLoader {
public:
    struct File {
        std::string path;       // where it was found
        std::string chunkName;  // "@" + the requested name: error texts stay short and whole
        VellumEngine::Bytes bytes;
    };

    LuaFileLoader();
    virtual ~LuaFileLoader();
    LuaFileLoader(const LuaFileLoader&) = delete;
    LuaFileLoader& operator=(const LuaFileLoader&) = delete;

    static LuaFileLoader* Instance();

    // Adds an absolute folder: backslashes become slashes, a "/" is added when missing,
    // then "?.lua"; a folder already listed is not added again. Throws LuaError otherwise.
    void AddSearchPath(const std::string& folder);
    // Adds a ready pattern such as "/usr/share/lua/5.1/?.lua" (the VM's own module path entries).
    void AddPattern(const std::string& pattern);
    const std::vector<std::string>& searchPaths() const { return patterns_; }

    // Folder tried after the list by this default loader only.
    void SetFallbackFolder(std::string folder) { fallback_ = std::move(folder); }

    // The first file matching name (".lua" added when missing), or nothing.
    std::optional<std::string> FindFile(const std::string& name) const;
    virtual std::optional<File> ReadFile(const std::string& name) const;

    // Puts the loader in front of the VM's package.loaders and takes its package.path over.
    void InstallInto(lua_State* L);

protected:
    std::optional<File> ReadFromPatterns(const std::string& name, bool useFallback) const;

private:
    std::vector<std::string> patterns_;
    std::string fallback_;
};

}  // namespace QuillLua
