#pragma once
#include "engine/Math.h"

namespace VellumEngine {

// Rotation as a unit quaternion. Euler angles are in degrees and follow the engine's
// convention: applied around Z, then X, then Y.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    static Quaternion Euler(const Vector3& degrees);
    Vector3 eulerAngles() const;
    Quaternion Inverse() const { return {-x, -y, -z, w}; }
    Quaternion operator*(const Quaternion& o) const;
    Vector3 operator*(const Vector3& v) const;
};

}  // namespace VellumEngine
