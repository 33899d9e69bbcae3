#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace VellumEngine {

class AnimationClip;

// An animator's states: each a name and the clip it plays.
class RuntimeAnimatorController : public Object {
public:
    explicit RuntimeAnimatorController(std::string name = "Controller") : Object(std::move(name)) {}
    // Adds a state, or gives an existing one a new clip.
    void AddState(const std::string& state, std::shared_ptr<AnimationClip> clip);
    // The clip a state plays (after overrides), or null.
    virtual std::shared_ptr<AnimationClip> ClipFor(const std::string& state) const;
    // Every distinct clip of the states, in state order (after overrides).
    virtual std::vector<std::shared_ptr<AnimationClip>> animationClips() const;

    struct State {
        std::string name;
        std::shared_ptr<AnimationClip> clip;
    };
    // The states as defined, before any override.
    virtual const std::vector<State>& states() const { return states_; }

private:
    std::vector<State> states_;
};

}  // namespace VellumEngine
