#pragma once
#include <memory>
#include <string>

#include "engine/Behaviour.h"

namespace VellumEngine {

class AnimationClip;
class RuntimeAnimatorController;

// Plays its controller's states by name on its object's transform, every frame.
class Animator : public Behaviour {
public:
    std::shared_ptr<RuntimeAnimatorController> runtimeAnimatorController;
    float speed = 1;

    // Starts the state from the given share of its clip (0 the start). False for an unknown state.
    bool Play(const std::string& state, float normalizedTime = 0);
    const std::string& currentState() const { return state_; }
    std::shared_ptr<AnimationClip> currentClip() const;
    float stateTime() const { return time_; }

    void Update() override;
    std::shared_ptr<Component> Clone() const override;

private:
    std::string state_;
    float time_ = 0;
};

}  // namespace VellumEngine
