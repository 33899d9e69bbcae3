#include "lua/EngineBindings.h"

#include "lua/LuaBinder.h"
#include "lua/engine/AreaBindings.h"

namespace QuillLua {

// The module's registration order. The classes themselves are in lua/engine/, a file per area.
// Each area registers its classes on their first use (the area files defer their parts).
void RegisterEngineClasses(LuaBinder& b) {
    b.Deferred(RegisterEngineEnums);
    b.Deferred(RegisterEngineObjects);
    RegisterEngineRendering(b);
    RegisterEnginePhysics(b);
    b.Deferred(RegisterEngineTimeAndApplication);
}

void RegisterEngineUIClasses(LuaBinder& b) { b.Deferred(RegisterEngineUI); }

void RegisterLazyEngineClasses(LuaBinder& b) { b.LazyClass("SystemInfo", RegisterEngineSystemInfo); }

}  // namespace QuillLua
