// Script face of ClickArea, in VellumEngine.UI among the engine's UI classes.
#include "ui/ClickArea.h"

#include "lua/LuaBinder.h"
#include "script/Bindings.h"

namespace Quillbase {

void RegisterClickArea(QuillLua::LuaBinder& b) {
    b.Class<VellumEngine::UI::ClickArea, VellumEngine::UI::Graphic>("ClickArea").Addable().End();
}

}  // namespace Quillbase
