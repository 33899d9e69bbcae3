#pragma once
#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace VellumEngine::UI {

// Scales a canvas to the screen. matchWidthOrHeight blends between matching the
// reference width (0) and the reference height (1).
class CanvasScaler : public Behaviour {
public:
    Vector2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0;

    // The scale factor for a screen of the given size.
    float ScaleFactor(float screenWidth, float screenHeight) const;

    std::shared_ptr<Component> Clone() const override { return std::make_shared<CanvasScaler>(*this); }
};

}  // namespace VellumEngine::UI
