#pragma once
#include "engine/ui/Graphic.h"

namespace VellumEngine::UI {

// A graphic with nothing of its own: it fills its rectangle with its colour and is hit by
// raycasts, so that an element can take clicks without an image or a text.
class ClickArea : public Graphic {
public:
    std::shared_ptr<Component> Clone() const override {
        auto c = std::make_shared<ClickArea>();
        CopyGraphicTo(*c);
        return c;
    }
};

}  // namespace VellumEngine::UI
