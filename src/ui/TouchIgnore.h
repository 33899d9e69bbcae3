#pragma once
#include "engine/Behaviour.h"
#include "engine/ui/EventHandlers.h"

namespace Quillbase {

// Makes its element transparent to touches: the raycaster asks it and it always answers
// no, so touches reach what lies underneath. Its element's children are let through too,
// as the raycaster asks the filters of every parent.
class TouchIgnore : public VellumEngine::Behaviour, public VellumEngine::UI::RaycastFilter {
public:
    bool IsRaycastLocationValid(const VellumEngine::Vector2&, VellumEngine::Camera*) override { return false; }

    std::shared_ptr<Component> Clone() const override { return std::make_shared<TouchIgnore>(); }
};

}  // namespace Quillbase
