#pragma once
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/render/Sprite.h"

namespace VellumEngine::UI {

// A UI graphic that draws a sprite.
class Image : public Behaviour {
public:
    std::shared_ptr<Sprite> sprite;
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    std::shared_ptr<Component> Clone() const override { return std::make_shared<Image>(*this); }
};

}  // namespace VellumEngine::UI
