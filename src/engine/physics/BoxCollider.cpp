#include "engine/physics/BoxCollider.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>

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
    Vector3 half = Scaled(size_, scale) * 0.5f;
    auto shape = std::make_unique<btBoxShape>(btVector3(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)));
    return shape;
}

bool BoxCollider::ContainsPoint(const Vector3& world) const {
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
