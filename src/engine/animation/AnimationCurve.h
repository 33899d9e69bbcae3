#pragma once
#include <vector>

namespace VellumEngine {

struct Keyframe {
    float time = 0;
    float value = 0;
};

// A value over time, straight lines between keys, held flat before the first and after the last.
class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);
    void AddKey(float time, float value);
    float Evaluate(float time) const;
    const std::vector<Keyframe>& keys() const { return keys_; }
    float length() const { return keys_.empty() ? 0 : keys_.back().time; }

private:
    std::vector<Keyframe> keys_;  // by time
};

}  // namespace VellumEngine
