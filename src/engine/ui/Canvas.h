#pragma once
#include "engine/Behaviour.h"

namespace VellumEngine::UI {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// Root of a UI: everything below it is laid out and drawn in the canvas.
class Canvas : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;

    std::shared_ptr<Component> Clone() const override { return std::make_shared<Canvas>(*this); }
};

}  // namespace VellumEngine::UI
