#include "boot/LuaConst.h"

#include <fmt/format.h>

#include "engine/platform/Platform.h"

namespace Quillbase {

std::string LuaConst::luaDir() { return VellumEngine::Platform::DataPath() + "/Quillbase/Lua"; }
std::string LuaConst::luaResDir() { return fmt::format("{0}/{1}/Lua", VellumEngine::Platform::PersistentDataPath(), osDir); }

}  // namespace Quillbase
