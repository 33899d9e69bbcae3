/*
 * Stores states in the order they were added, one per name, and finds clips by a linear search.
 */
#include "engine/animation/RuntimeAnimatorController.h"

#include <algorithm>

#include "engine/animation/AnimationClip.h"

namespace VellumEngine {

void RuntimeAnimatorController::AddState(const std::string& state, std::shared_ptr<AnimationClip> clip) {
    for (State& s : states_)
        if (s.name == state) {
            s.clip = std::move(clip);
            return;
        }
    states_.push_back({state, std::move(clip)});
}

std::shared_ptr<AnimationClip> RuntimeAnimatorController::ClipFor(const std::string& state) const {
    // Goes through the virtual states() rather than states_, so a subclass can supply another
    // list.
    for (const State& s : states())
        if (s.name == state) return s.clip;
    return nullptr;
}

std::vector<std::shared_ptr<AnimationClip>> RuntimeAnimatorController::animationClips() const {
    std::vector<std::shared_ptr<AnimationClip>> clips;
    for (const State& s : states())
        if (s.clip && std::find(clips.begin(), clips.end(), s.clip) == clips.end()) clips.push_back(s.clip);
    return clips;
}

}  // namespace VellumEngine
