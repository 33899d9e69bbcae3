#pragma once
#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace VellumEngine {

// A camera; without a window it only keeps its settings.
class Camera : public Behaviour {
public:
    float depth = 0;
    bool orthographic = false;
    float orthographicSize = 5;
    float fieldOfView = 60;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
    int cullingMask = -1;

    std::shared_ptr<Component> Clone() const override { return std::make_shared<Camera>(*this); }
};

}  // namespace VellumEngine
