#pragma once
#include <memory>

#include "engine/Behaviour.h"

namespace VellumEngine::UI {

// Clips the drawing and the raycasts of the graphics below its element (its own included)
// to the element's rectangle; masks inside masks clip to the intersection.
class RectMask2D : public Behaviour {
public:
    std::shared_ptr<Component> Clone() const override { return std::make_shared<RectMask2D>(*this); }
};

}  // namespace VellumEngine::UI
