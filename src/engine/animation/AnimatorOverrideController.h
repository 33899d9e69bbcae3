#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimationClipPairList.h"
#include "engine/animation/RuntimeAnimatorController.h"

namespace VellumEngine {

// A controller that plays another controller's states with some clips replaced.
class AnimatorOverrideController : public RuntimeAnimatorController {
public:
    explicit AnimatorOverrideController(std::shared_ptr<RuntimeAnimatorController> base = nullptr);

    std::shared_ptr<RuntimeAnimatorController> runtimeAnimatorController() const { return base_; }
    void setRuntimeAnimatorController(std::shared_ptr<RuntimeAnimatorController> base);
    int overridesCount() const { return int(overrides_.size()); }

    // Fills the list with one pair per clip of the base controller: (clip, its replacement or null).
    void GetOverrides(AnimationClipPairList& list) const;
    // Takes the replacements of the list's pairs whose base clip belongs to the base controller.
    void ApplyOverrides(const AnimationClipPairList& list);
    // The replacement of the base clip with this name (null when none or unknown).
    std::shared_ptr<AnimationClip> Get(const std::string& clipName) const;
    void Set(const std::string& clipName, std::shared_ptr<AnimationClip> replacement);

    std::shared_ptr<AnimationClip> ClipFor(const std::string& state) const override;
    std::vector<std::shared_ptr<AnimationClip>> animationClips() const override;
    const std::vector<State>& states() const override;

private:
    std::shared_ptr<RuntimeAnimatorController> base_;
    AnimationClipPairList::Pair* Find(const AnimationClip* original);
    std::vector<AnimationClipPairList::Pair> overrides_;  // one per clip of the base
    void SyncWithBase();
};

}  // namespace VellumEngine
