/*
 * Maps property names to slots 0 to 8, keeps at most one curve per slot, and writes the curves'
 * values at a given time into an object's transform.
 */
#include "engine/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Transform.h"

namespace VellumEngine {

namespace {
int PropertyIndex(const std::string& name) {
    static const char* const kNames[] = {"localPosition.x",    "localPosition.y",    "localPosition.z",
                                         "localEulerAngles.x", "localEulerAngles.y", "localEulerAngles.z",
                                         "localScale.x",       "localScale.y",       "localScale.z"};
    for (int i = 0; i < 9; ++i)
        if (name == kNames[i]) return i;
    return -1;
}
float& Axis(Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
}  // namespace

AnimationClip::AnimationClip(std::string name) : Object(std::move(name)) {}

bool AnimationClip::SetCurve(const std::string& property, AnimationCurve curve) {
    // The returned index is also the layout SampleAnimation relies on: index / 3 picks the vector
    // and index % 3 the axis, so "localEulerAngles.y" is 4, axis 1 of the Euler angles.
    int index = PropertyIndex(property);
    if (index < 0) return false;
    auto it = std::find_if(curves_.begin(), curves_.end(), [index](const Bound& b) { return b.property == index; });
    if (it != curves_.end()) it->curve = std::move(curve);
    else curves_.push_back({index, std::move(curve)});
    return true;
}

float AnimationClip::length() const {
    // A negative stored length means unset; setLength(0) is therefore a real length of zero.
    if (length_ >= 0) return length_;
    float longest = 0;
    for (const Bound& b : curves_) longest = std::max(longest, b.curve.length());
    return longest;
}

void AnimationClip::SampleAnimation(GameObject* go, float time) const {
    if (!go || curves_.empty()) return;
    Transform* t = go->transform();
    // Starts from the current values, so an axis without a curve keeps what it has.
    Vector3 pos = t->localPosition(), euler = t->localEulerAngles(), scale = t->localScale();
    bool rotated = false;
    for (const Bound& b : curves_) {
        float v = b.curve.Evaluate(time);
        if (b.property < 3) Axis(pos, b.property) = v;
        else if (b.property < 6) Axis(euler, b.property - 3) = v, rotated = true;
        else Axis(scale, b.property - 6) = v;
    }
    t->setLocalPosition(pos);
    // Without an Euler curve the rotation is left alone rather than being rewritten from its
    // angles.
    if (rotated) t->setLocalEulerAngles(euler);
    t->setLocalScale(scale);
}

}  // namespace VellumEngine
