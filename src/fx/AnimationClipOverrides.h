#pragma once
#include <memory>
#include <string>

#include "engine/animation/AnimationClipPairList.h"

namespace Quillbase {

// Clip overrides by the base clip's name: the list that an override controller fills with
// one pair per clip and takes back. Names match exactly; the first pair in order wins.
class AnimationClipOverrides : public VellumEngine::AnimationClipPairList {
public:
    explicit AnimationClipOverrides(int capacity) : AnimationClipPairList(capacity) {}

    // The replacement of the clip named name, or null when no pair matches.
    std::shared_ptr<VellumEngine::AnimationClip> Get(const std::string& name) const;
    // Replaces the value of the first pair whose clip is named name; nothing when none matches.
    void Set(const std::string& name, std::shared_ptr<VellumEngine::AnimationClip> value);
};

}  // namespace Quillbase
