/*
 * Builds Bullet's box from size and scale, and tests points against the same size in the object's
 * own space. A new size goes through CheckedSize before ShapeChanged is told.
 */
#include "engine/physics/BoxCollider.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"
#include "engine/physics/BulletMath.h"

namespace VellumEngine {

void BoxCollider::setSize(const Vector3& size) {
    size_ = {CheckedSize("size.x", size.x, size_.x), CheckedSize("size.y", size.y, size_.y),
             CheckedSize("size.z", size.z, size_.z)};
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(const Vector3& scale) const {
    // btBoxShape takes half extents: size 2 at scale 3 reaches 3 from the centre.
    Vector3 half = Scaled(size_, scale) * 0.5f;
    // A zero scale still gives a (tiny) volume: Bullet needs extents above zero.
    auto extent = [](float v) { return std::max(std::fabs(v), 1e-4f); };
    return std::make_unique<btBoxShape>(btVector3(extent(half.x), extent(half.y), extent(half.z)));
}

bool BoxCollider::ContainsPoint(const Vector3& world) const {
    // The inverse transform has already removed the scale, so the plain size_ is compared; a point
    // on a face counts as inside.
    Vector3 local = transform()->InverseTransformPoint(world) - center();
    return std::fabs(local.x) <= size_.x * 0.5f && std::fabs(local.y) <= size_.y * 0.5f && std::fabs(local.z) <= size_.z * 0.5f;
}

std::shared_ptr<Component> BoxCollider::Clone() const {
    auto copy = std::make_shared<BoxCollider>();
    copy->size_ = size_;
    CopyColliderTo(*copy);
    return copy;
}

}  // namespace VellumEngine
