/*
 * Registers a collision volume with the physics world from OnAttached until its destruction and
 * reports changes to it. The setters only store a value and mark the collider; the world updates
 * the Bullet side later, when it refreshes. Marks made before OnAttached have no effect, because
 * the world ignores components it does not list.
 */
#include "engine/physics/Collider.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include <cmath>
#include <string>

#include "engine/Console.h"
#include "engine/Transform.h"
#include "engine/physics/PhysicsWorld.h"

namespace VellumEngine {

Collider::Collider() = default;
// The world must let go first: shape_ and staticObject_ are freed right after this body runs, and
// Bullet holds plain pointers to them.
Collider::~Collider() { PhysicsWorld::Instance().Remove(this); }

void Collider::OnAttached() { PhysicsWorld::Instance().Add(this); }

void Collider::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    PhysicsWorld::Instance().MarkDirty(this);
}

void Collider::setIsTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    PhysicsWorld::Instance().MarkDirty(this);
}

void Collider::setCenter(const Vector3& center) {
    if (!(std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z))) {
        Console::Write(LogType::Warning, "Collider center must be finite; the center is left as it was (" + name() + ").");
        return;
    }
    center_ = center;
    PhysicsWorld::Instance().MarkDirty(this);
}

void Collider::CopyColliderTo(Collider& copy) const {
    copy.enabled_ = enabled_;
    copy.isTrigger_ = isTrigger_;
    copy.center_ = center_;
}

Vector3 Collider::worldCenter() const { return transform()->TransformPoint(center_); }

void Collider::ShapeChanged() {
    shapeDirty_ = true;
    PhysicsWorld::Instance().MarkDirty(this);
}

float Collider::CheckedSize(const char* what, float value, float previous) {
    constexpr float kSmallest = 1e-4f;
    // Tested first because NaN would slip past the sign test below.
    if (!std::isfinite(value)) {
        Console::Write(LogType::Warning, std::string("Collider ") + what + " must be a finite number; it is left as it was.");
        return previous;
    }
    if (value <= 0) {
        Console::Write(LogType::Warning, std::string("Collider ") + what +
                                             " must be positive; its absolute value is used (at least 0.0001).");
        // For example, -2 becomes 2 and 0 becomes 0.0001.
        return std::max(std::fabs(value), kSmallest);
    }
    return value;
}

}  // namespace VellumEngine
