#pragma once
#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace Quillbase {

// Floats its object on a sine wave per axis around where it started, while it is visible.
// The phase follows the time since the scene loaded, so a prop that was hidden resumes
// at the current phase.
class FloatAni : public VellumEngine::Behaviour {
public:
    VellumEngine::Vector3 _Amplitude{0, 1, 0};
    VellumEngine::Vector3 _Speed{0, 2, 0};  // radians of the sine per second, per axis
    VellumEngine::Vector3 _Offset{0, 1, 0};

    void Start() override;
    void Update() override;
    std::shared_ptr<VellumEngine::Component> Clone() const override;
    void OnBecameVisible() override { setEnabled(true); }
    void OnBecameInvisible() override { setEnabled(false); }

private:
    VellumEngine::Vector3 _OriginalPos;
};

}  // namespace Quillbase
