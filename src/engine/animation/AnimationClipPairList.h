#pragma once
#include <memory>
#include <utility>
#include <vector>

namespace VellumEngine {

class AnimationClip;

// The list form of clip overrides: (base clip, replacement or null) pairs, in order.
class AnimationClipPairList {
public:
    using Pair = std::pair<std::shared_ptr<AnimationClip>, std::shared_ptr<AnimationClip>>;
    AnimationClipPairList() = default;
    explicit AnimationClipPairList(int capacity) { pairs.reserve(size_t(capacity > 0 ? capacity : 0)); }
    virtual ~AnimationClipPairList() = default;
    std::vector<Pair> pairs;
};

}  // namespace VellumEngine
