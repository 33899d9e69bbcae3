#pragma once
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/animation/AnimationCurve.h"

namespace VellumEngine {

class GameObject;

// A named animation: curves on the transform's local position, rotation (Euler angles in
// degrees) and scale, by property name ("localPosition.x", "localEulerAngles.y",
// "localScale.z"). Its length is its last key's time unless set.
class AnimationClip : public Object {
public:
    explicit AnimationClip(std::string name = "New Animation");

    // False (and nothing kept) for a property that is not one of the nine.
    bool SetCurve(const std::string& property, AnimationCurve curve);
    void ClearCurves() { curves_.clear(); }
    float length() const;
    void setLength(float seconds) { length_ = seconds; }
    bool loop = true;

    // Puts the object's transform where the clip has it at the time.
    void SampleAnimation(GameObject* go, float time) const;

private:
    struct Bound {
        int property;  // 0-2 position, 3-5 Euler angles, 6-8 scale
        AnimationCurve curve;
    };
    std::vector<Bound> curves_;
    float length_ = -1;
};

}  // namespace VellumEngine
