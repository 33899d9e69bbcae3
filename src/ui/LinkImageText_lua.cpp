// Script face of LinkImageText, in GameLib.ui; the scripts see the engine's Text as its base.
#include "ui/LinkImageText.h"

#include "lua/LuaBinder.h"
#include "script/Bindings.h"

namespace GameLib::ui {

void RegisterLinkImageText(QuillLua::LuaBinder& b) {
    using T = LinkImageText;
    b.Class<T, VellumEngine::UI::Text>("LinkImageText")
        .Method("SetVerticesDirty", [](T& t) { t.SetVerticesDirty(); })
        .Method("OnPointerClick", [](T& t, VellumEngine::UI::PointerEventPtr e) { t.OnPointerClick(e); })
        .Field("m_positionList", &T::m_positionList)
        .Field("funLoadSprite", &T::funLoadSprite)
        .Field("textHeight", &T::textHeight)
        .Field("onLinkClick", &T::m_OnHrefClick)
        .Property("preferredHeight", [](T& t) { return t.preferredHeight(); })
        .Property("preferredWidth", [](T& t) { return t.preferredWidth(); })
        .Addable()
        .End();
}

}  // namespace GameLib::ui
