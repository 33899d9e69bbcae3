/*
 * Gives a collider a sphere shape for Bullet and a point test, both sized by the radius times the
 * largest scale axis.
 */
#include "engine/physics/SphereCollider.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"

namespace VellumEngine {

namespace {
// Absolute values let mirrored scales count: (-3, 1, 2) gives 3.
float LargestAxis(const Vector3& s) { return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}); }
}  // namespace

void SphereCollider::setRadius(float radius) {
    radius_ = CheckedSize("radius", radius, radius_);
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> SphereCollider::MakeShape(const Vector3& scale) const {
    // The floor keeps a zero scale from making a sphere without size.
    return std::make_unique<btSphereShape>(std::max(radius_ * LargestAxis(scale), 1e-4f));
}

bool SphereCollider::ContainsPoint(const Vector3& world) const {
    // Compares squared lengths, avoiding a root; points on the surface count as inside.
    Vector3 d = world - worldCenter();
    float r = radius_ * LargestAxis(transform()->lossyScale());
    return d.x * d.x + d.y * d.y + d.z * d.z <= r * r;
}

std::shared_ptr<Component> SphereCollider::Clone() const {
    auto copy = std::make_shared<SphereCollider>();
    copy->radius_ = radius_;
    CopyColliderTo(*copy);
    return copy;
}

}  // namespace VellumEngine
