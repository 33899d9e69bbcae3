/*
 * Looks up and replaces override clips by a linear search over the inherited pairs, skipping pairs
 * without a base clip.
 */
#include "fx/AnimationClipOverrides.h"

#include "engine/animation/AnimationClip.h"

namespace Quillbase {

std::shared_ptr<VellumEngine::AnimationClip> AnimationClipOverrides::Get(const std::string& name) const {
    for (const Pair& p : pairs)
        if (p.first && p.first->name() == name) return p.second;
    return nullptr;
}

void AnimationClipOverrides::Set(const std::string& name, std::shared_ptr<VellumEngine::AnimationClip> value) {
    for (Pair& p : pairs)
        if (p.first && p.first->name() == name) {
            // The base clip stays as the key; a null value is stored like any other.
            p = Pair(p.first, std::move(value));
            return;
        }
}

}  // namespace Quillbase
