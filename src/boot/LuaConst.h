#pragma once
#include <string>

namespace Quillbase {

// Settings handed to the binding layer (not visible to the scripts).
class LuaConst {
public:
    static constexpr bool openLuaDebugger = false;  // remote script debugging
    static constexpr bool openLuaSocket = true;     // the binding layer's socket library
    static constexpr const char* osDir = "Android";
    // Development script folder: application data directory + "/Quillbase/Lua".
    static std::string luaDir();
    // Fallback folder of the binding layer's own default loader: "{0}/{1}/Lua" of the
    // persistent data directory and osDir.
    static std::string luaResDir();
};

}  // namespace Quillbase
