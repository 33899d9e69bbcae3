/*
 * Answers state and clip queries from a base controller, swapping in replacement clips on the way
 * out. The pairs in overrides_ mirror the base's distinct clips, and SyncWithBase rebuilds them
 * before they are listed or changed, because the base may have gained or lost clips. States stay
 * those of the base; the clip lookup alone applies the replacements.
 */
#include "engine/animation/AnimatorOverrideController.h"

#include <algorithm>

#include "engine/animation/AnimationClip.h"

namespace VellumEngine {

namespace {
const std::vector<RuntimeAnimatorController::State> kNoStates;
}

AnimatorOverrideController::AnimatorOverrideController(std::shared_ptr<RuntimeAnimatorController> base)
    : RuntimeAnimatorController("Override Controller") {
    setRuntimeAnimatorController(std::move(base));
}

void AnimatorOverrideController::setRuntimeAnimatorController(std::shared_ptr<RuntimeAnimatorController> base) {
    // Being its own base would make ClipFor and states call themselves without end.
    if (base.get() == this) return;
    base_ = std::move(base);
    // Replacements do not carry over to a new base, even for clips both bases share.
    overrides_.clear();
    SyncWithBase();
}

void AnimatorOverrideController::SyncWithBase() {
    // Built aside because Find still reads the old pairs for the replacements to keep.
    std::vector<AnimationClipPairList::Pair> next;
    if (base_)
        for (const auto& clip : base_->animationClips()) {
            AnimationClipPairList::Pair* known = Find(clip.get());
            next.emplace_back(clip, known ? known->second : nullptr);
        }
    overrides_ = std::move(next);
}

AnimationClipPairList::Pair* AnimatorOverrideController::Find(const AnimationClip* original) {
    for (auto& p : overrides_)
        if (p.first.get() == original) return &p;
    return nullptr;
}

void AnimatorOverrideController::GetOverrides(AnimationClipPairList& list) const {
    const_cast<AnimatorOverrideController*>(this)->SyncWithBase();
    list.pairs = overrides_;
}

void AnimatorOverrideController::ApplyOverrides(const AnimationClipPairList& list) {
    SyncWithBase();
    // A null replacement removes an override; base clips the list does not mention keep theirs.
    for (const auto& p : list.pairs)
        if (AnimationClipPairList::Pair* mine = p.first ? Find(p.first.get()) : nullptr) mine->second = p.second;
}

std::shared_ptr<AnimationClip> AnimatorOverrideController::Get(const std::string& clipName) const {
    // Needs no sync: a clip the base gained since the last one cannot have a replacement yet.
    for (const auto& p : overrides_)
        if (p.first && p.first->name() == clipName) return p.second;
    return nullptr;
}

void AnimatorOverrideController::Set(const std::string& clipName, std::shared_ptr<AnimationClip> replacement) {
    SyncWithBase();
    for (auto& p : overrides_)
        if (p.first && p.first->name() == clipName) {
            // The first clip with the name takes it; an unknown name changes nothing.
            p.second = std::move(replacement);
            return;
        }
}

std::shared_ptr<AnimationClip> AnimatorOverrideController::ClipFor(const std::string& state) const {
    if (!base_) return nullptr;
    std::shared_ptr<AnimationClip> clip = base_->ClipFor(state);
    // Clips are matched by identity, not name, and a null replacement falls through to the base's
    // clip.
    for (const auto& p : overrides_)
        if (p.first == clip && p.second) return p.second;
    return clip;
}

std::vector<std::shared_ptr<AnimationClip>> AnimatorOverrideController::animationClips() const {
    std::vector<std::shared_ptr<AnimationClip>> clips;
    for (const State& s : states()) {
        std::shared_ptr<AnimationClip> c = ClipFor(s.name);
        // Duplicates are checked after overriding, so two base clips sharing one replacement yield
        // it once.
        if (c && std::find(clips.begin(), clips.end(), c) == clips.end()) clips.push_back(c);
    }
    return clips;
}

const std::vector<RuntimeAnimatorController::State>& AnimatorOverrideController::states() const {
    return base_ ? base_->states() : kNoStates;
}

}  // namespace VellumEngine
