// Script face of UIScrollContent, in GameLib.ui.
#include "ui/UIScrollContent.h"

#include "lua/LuaBinder.h"
#include "script/Bindings.h"

namespace GameLib::ui {

// The onSizeChange event already exists when a script gets the component, whereas onPositionChange
// is a single function and Update does nothing until it is set.
void RegisterUIScrollContent(QuillLua::LuaBinder& b) {
    b.Class<UIScrollContent, VellumEngine::Behaviour>("UIScrollContent")
        .Field("onSizeChange", &UIScrollContent::onSizeChange)
        .Field("onPositionChange", &UIScrollContent::onPositionChange)
        .Addable()
        .End();
}

}  // namespace GameLib::ui
