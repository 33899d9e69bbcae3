#include "lua/EngineBindings.h"

#include "lua/LuaBinder.h"
#include "lua/engine/AreaBindings.h"

namespace QuillLua {

// The module's registration order. The classes themselves are in lua/engine/, a file per area.
void RegisterEngineClasses(LuaBinder& b) {
    RegisterEngineEnums(b);
    RegisterEngineObjects(b);
    RegisterEngineRendering(b);
    RegisterEnginePhysics(b);
    RegisterEngineTimeAndApplication(b);
}

void RegisterEngineUIClasses(LuaBinder& b) { RegisterEngineUI(b); }

void RegisterLazyEngineClasses(LuaBinder& b) { b.LazyClass("SystemInfo", RegisterEngineSystemInfo); }

}  // namespace QuillLua
