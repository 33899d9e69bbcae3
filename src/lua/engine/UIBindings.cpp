// UI (module VellumEngine.UI): Canvas, CanvasScaler, Image.
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "lua/LuaBinder.h"
#include "lua/engine/AreaBindings.h"

namespace QuillLua {

void RegisterEngineUI(LuaBinder& b) {
    using namespace VellumEngine;
    b.Class<UI::Canvas, Behaviour>("Canvas").Field("sortingOrder", &UI::Canvas::sortingOrder).Addable().End();
    b.Class<UI::CanvasScaler, Behaviour>("CanvasScaler")
        .Field("matchWidthOrHeight", &UI::CanvasScaler::matchWidthOrHeight)
        .Field("referenceResolution", &UI::CanvasScaler::referenceResolution)
        .Addable()
        .End();
    b.Class<UI::Image, Behaviour>("Image")
        .Field("sprite", &UI::Image::sprite)
        .Field("color", &UI::Image::color)
        .Field("raycastTarget", &UI::Image::raycastTarget)
        .Addable()
        .End();
}

}  // namespace QuillLua
