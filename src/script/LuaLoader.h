#pragma once
#include "lua/LuaFileLoader.h"

namespace Quillbase {

// The system's script loader: loose files found through the search list, nothing else (no
// archive, no fallback folder).
class LuaLoader : public QuillLua::LuaFileLoader {
public:
    std::optional<File> ReadFile(const std::string& name) const override { return ReadFromPatterns(name, false); }
};

}  // namespace Quillbase
