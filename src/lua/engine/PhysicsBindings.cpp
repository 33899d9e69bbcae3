// Physics: the physics classes (rigid bodies, colliders, character controller, Physics)
// are registered here.
#include "lua/LuaBinder.h"
#include "lua/engine/AreaBindings.h"

namespace QuillLua {

void RegisterEnginePhysics(LuaBinder&) {}

}  // namespace QuillLua
