// Script face of the shuttling animator: RollControl (global module).
#include "fx/RollControl.h"
#include "lua/LuaBinder.h"

namespace Quillbase {

void RegisterRollControl(QuillLua::LuaBinder& b) {
    b.Class<RollControl, VellumEngine::Behaviour>("RollControl")
        .Field("speed", &RollControl::speed)
        .Field("direction", &RollControl::direction)
        .Field("bornPercent", &RollControl::bornPercent)
        .Field("distance", &RollControl::distance)
        .Addable()
        .End();
}

}  // namespace Quillbase
