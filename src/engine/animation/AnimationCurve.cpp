/*
 * Keeps keys ordered by time, which lets Evaluate find the pair around a time by binary search.
 */
#include "engine/animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace VellumEngine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    keys_.erase(std::remove_if(keys_.begin(), keys_.end(), [](const Keyframe& k) { return !std::isfinite(k.time) || !std::isfinite(k.value); }),
                keys_.end());
    // The stable sort leaves keys of equal time in the order given, as AddKey does by inserting
    // after its equals.
    std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

void AnimationCurve::AddKey(float time, float value) {
    if (!std::isfinite(time) || !std::isfinite(value)) return;
    auto at = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    keys_.insert(at, {time, value});
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // The first key later than the time; with its predecessor it brackets the time. Keys (0, 0)
    // and (2, 10) at 0.5 give 0 + 10 * 0.5 / 2 = 2.5.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    float span = b.time - a.time;
    return span > 0 ? a.value + (b.value - a.value) * (time - a.time) / span : b.value;
}

}  // namespace VellumEngine
