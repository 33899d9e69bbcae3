/*
 * Builds Bullet capsules and tests points against them. Both paths take their measures from
 * Extent, so the collision shape and the point test agree under any scale. The two static
 * functions get every measure as an argument and need no CapsuleCollider.
 */
#include "engine/physics/CapsuleCollider.h"

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include <algorithm>
#include <cmath>

#include "engine/Console.h"
#include "engine/Transform.h"
#include "engine/physics/BulletMath.h"

namespace VellumEngine {

namespace {
// Any axis other than 0 and 2 reads as y, as in the choices below.
float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 2 ? v.z : v.y; }

// Scaled radius (the larger of the two cross axes) and half length of the straight part.
void Extent(float radius, float height, int axis, const Vector3& scale, float& r, float& halfSegment) {
    // A mirrored (negative) scale still gives positive measures.
    Vector3 s{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    float cross = axis == 0 ? std::max(s.y, s.z) : axis == 2 ? std::max(s.x, s.y) : std::max(s.x, s.z);
    r = std::max(radius * cross, 1e-4f);
    // Radius 0.5 and height 2 at scale 1 leave a half segment of 0.5. A height below twice the
    // radius gives 0, which makes the capsule a sphere.
    halfSegment = std::max(height * Axis(s, axis) * 0.5f - r, 0.0f);
}
}  // namespace

void CapsuleCollider::setRadius(float radius) {
    radius_ = CheckedSize("radius", radius, radius_);
    ShapeChanged();
}

void CapsuleCollider::setHeight(float height) {
    height_ = CheckedSize("height", height, height_);
    ShapeChanged();
}

void CapsuleCollider::setDirection(int axis) {
    if (axis < 0 || axis > 2) {
        Console::Write(LogType::Warning, "Capsule direction must be 0 (x), 1 (y) or 2 (z); it is left as it was.");
        return;
    }
    direction_ = axis;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::MakeCapsule(float radius, float height, int axis, const Vector3& scale) {
    float r = 0, half = 0;
    Extent(radius, height, axis, scale, r, half);
    // Bullet wants the length of the straight part without the caps, hence half * 2 and not the
    // height.
    if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, half * 2);
    if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, half * 2);
    return std::make_unique<btCapsuleShape>(r, half * 2);
}

bool CapsuleCollider::CapsuleContains(float radius, float height, int axis, const Vector3& scale, const Vector3& local) {
    float r = 0, half = 0;
    Extent(radius, height, axis, scale, r, half);
    // The point is scaled up instead of the capsule being scaled down, because uneven scale
    // changes r and half but keeps the caps round.
    Vector3 p = Scaled(local, {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    // Nearest point of the middle segment: with r and half both 0.5, a point 0.9 up the axis
    // clamps to 0.5 and lies 0.4 away, so it is inside.
    float along = std::clamp(Axis(p, axis), -half, half);
    Vector3 nearest{axis == 0 ? along : 0, axis == 1 ? along : 0, axis == 2 ? along : 0};
    Vector3 d = p - nearest;
    return d.x * d.x + d.y * d.y + d.z * d.z <= r * r;
}

std::unique_ptr<btCollisionShape> CapsuleCollider::MakeShape(const Vector3& scale) const {
    return MakeCapsule(radius_, height_, direction_, scale);
}

bool CapsuleCollider::ContainsPoint(const Vector3& world) const {
    Vector3 local = transform()->InverseTransformPoint(world) - center();
    // The inverse transform took the scale out of the point, so it is handed over separately.
    return CapsuleContains(radius_, height_, direction_, transform()->lossyScale(), local);
}

std::shared_ptr<Component> CapsuleCollider::Clone() const {
    auto copy = std::make_shared<CapsuleCollider>();
    copy->radius_ = radius_;
    copy->height_ = height_;
    copy->direction_ = direction_;
    CopyColliderTo(*copy);
    return copy;
}

}  // namespace VellumEngine
