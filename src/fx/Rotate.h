#pragma once
#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace Quillbase {

// Turns its object at a constant rate about its own axes while it is visible.
class Rotate : public VellumEngine::Behaviour {
public:
    VellumEngine::Vector3 _RotateSpeed{0, 0, 180};  // degrees per second about x, y, z

    void Update() override;
    std::shared_ptr<VellumEngine::Component> Clone() const override;
    void OnBecameVisible() override { setEnabled(true); }
    void OnBecameInvisible() override { setEnabled(false); }
};

}  // namespace Quillbase
