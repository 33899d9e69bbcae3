/*
 * Carries vectors and quaternions over component by component, with no change of axes or units,
 * and adds small helpers for checking and scaling them.
 */
#pragma once
// Conversions between the engine's math values and Bullet's.
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>

#include <cmath>

#include "engine/Math.h"
#include "engine/Quaternion.h"

namespace VellumEngine {

inline btVector3 ToBullet(const Vector3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBullet(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
// Bullet's scalar is double in a double-precision build, and braces refuse a narrowing conversion
// without the cast.
inline Vector3 FromBullet(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
inline Quaternion FromBullet(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }
// One NaN or infinite component is enough to fail.
inline bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool IsFinite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
inline Vector3 Scaled(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

}  // namespace VellumEngine
