// Script face of UIScrollView, in GameLib.ui: nothing of its own.
#include "ui/UIScrollView.h"

#include "lua/LuaBinder.h"
#include "script/Bindings.h"

namespace GameLib::ui {

void RegisterUIScrollView(QuillLua::LuaBinder& b) {
    b.Class<UIScrollView, VellumEngine::Behaviour>("UIScrollView").Addable().End();
}

}  // namespace GameLib::ui
