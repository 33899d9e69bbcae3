/*
 * Moves an upright capsule through the physics world by sweeping it and sliding along whatever
 * blocks it. Move refreshes the world, sweeps until the motion is used up or the slide limit is
 * reached, then writes the position, velocity and flags. Hits are collected on the way and handed
 * to the behaviours only once the world has been refreshed again.
 */
#include "engine/physics/CharacterController.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <exception>

#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/ControllerColliderHit.h"
#include "engine/physics/PhysicsWorld.h"

namespace VellumEngine {

namespace {
// Bounds the sweeps of one Move; motion still left after the last one is dropped.
constexpr int kMaxSlides = 4;

float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The nearest solid collider in the way, other than the controller itself; surfaces that
// the move leaves (normal along the motion) do not stop it.
class SweepCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
    SweepCallback(const btCollisionObject* self, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), self_(self), motion_(to - from) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Move casts the user pointer of the object it hit to a Collider and uses it, so objects
        // without one must be left out here.
        if (object == self_ || !object->getUserPointer()) return false;
        // Objects with this flag do not push back, so the sweep passes through them.
        if (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        return ClosestConvexResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? result.m_hitNormalLocal
                                         : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // Returning without calling the base class leaves the closest hit as it was. A capsule
        // touching a wall can therefore move away from it or exactly along it.
        if (n.dot(motion_) >= 0) return btScalar(1);
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    const btCollisionObject* self_;
    btVector3 motion_;
};
}  // namespace

void CharacterController::setRadius(float radius) {
    radius_ = CheckedSize("radius", radius, radius_);
    ShapeChanged();
}

void CharacterController::setHeight(float height) {
    height_ = CheckedSize("height", height, height_);
    ShapeChanged();
}

// The skin width is not part of the shape, so no ShapeChanged is needed; the next Move reads it.
void CharacterController::setSkinWidth(float width) { skinWidth_ = CheckedSize("skin width", width, skinWidth_); }

std::unique_ptr<btCollisionShape> CharacterController::MakeShape(const Vector3& scale) const {
    return CapsuleCollider::MakeCapsule(radius_, height_, 1, scale);
}

bool CharacterController::ContainsPoint(const Vector3& world) const {
    Vector3 local = transform()->InverseTransformPoint(world) - center();
    return CapsuleCollider::CapsuleContains(radius_, height_, 1, transform()->lossyScale(), local);
}

int CharacterController::Move(const Vector3& motion) {
    // Refused before anything is changed: position, velocity and flags stay those of the previous
    // move.
    if (!IsFinite(motion)) {
        Console::Write(LogType::Warning, "CharacterController.Move needs a finite motion; the move is ignored.");
        return flags_;
    }
    PhysicsWorld& world = PhysicsWorld::Instance();
    world.Refresh();
    Transform* t = transform();
    Vector3 start = t->position();
    flags_ = CollisionFlagsNone;
    float moveLength = Length(motion);
    // A zero motion keeps a zero direction instead of dividing by zero.
    Vector3 moveDirection = moveLength > 0 ? motion * (1 / moveLength) : Vector3{};
    std::vector<std::shared_ptr<ControllerColliderHit>> hits;

    Vector3 pos = start;
    Vector3 remaining = motion;
    Vector3 offset = Scaled(center(), t->lossyScale());
    auto shape = CapsuleCollider::MakeCapsule(radius_, height_, 1, t->lossyScale());
    btQuaternion rot = ToBullet(t->rotation());
    const btCollisionObject* self = collisionObject();
    // The length limit ends the loop when a slide leaves nothing to do, and keeps the divisions by
    // len below away from zero.
    for (int slide = 0; slide < kMaxSlides && Length(remaining) > 1e-6f; ++slide) {
        btVector3 from = ToBullet(pos + offset), to = ToBullet(pos + offset + remaining);
        SweepCallback cb(self, from, to);
        // The cast holds because MakeCapsule returns only capsules, which are convex in Bullet.
        // Both ends share one rotation, so the sweep is a pure translation.
        world.bullet().convexSweepTest(static_cast<btConvexShape*>(shape.get()), btTransform(rot, from), btTransform(rot, to), cb);
        if (!cb.hasHit()) {
            pos = pos + remaining;
            break;
        }
        float len = Length(remaining);
        // Stops short of the surface by the skin width, measured along the motion: length 2,
        // fraction 0.5 and skin 0.08 give 0.92. The lower limit of 0 prevents a step backwards
        // when the surface is already closer than that.
        float travel = std::max(0.0f, len * float(cb.m_closestHitFraction) - skinWidth_);
        pos = pos + remaining * (travel / len);
        Vector3 n = FromBullet(cb.m_hitNormalWorld.normalized());
        // A normal with y above 0.7 is within about 45 degrees of straight up. Flags add up over
        // the slides, so one move can report both floor and wall.
        if (n.y > 0.7f) flags_ |= CollisionFlagsBelow;
        else if (n.y < -0.7f) flags_ |= CollisionFlagsAbove;
        else flags_ |= CollisionFlagsSides;
        auto hit = std::make_shared<ControllerColliderHit>();
        hit->controller = this;
        auto* other = static_cast<Collider*>(cb.m_hitCollisionObject->getUserPointer());
        hit->collider = other;
        hit->gameObject = other->gameObject();
        hit->point = FromBullet(cb.m_hitPointWorld);
        hit->normal = n;
        hit->moveDirection = moveDirection;
        hit->moveLength = moveLength;
        hits.push_back(std::move(hit));
        // Slide: what is left of the move, without the part into the surface.
        Vector3 left = remaining * (1 - travel / len);
        // On a floor with normal (0, 1, 0), a rest of (1, -1, 0) has dot product -1 and becomes
        // (1, 0, 0).
        remaining = left - n * Dot(left, n);
    }
    t->setPosition(pos);
    float dt = Time::deltaTime();
    // Taken from the distance really covered, so a blocked move reports less than was asked for; a
    // frame time of 0 gives zero.
    velocity_ = dt > 0 ? (pos - start) * (1 / dt) : Vector3{};
    world.Refresh();  // the controller's own volume follows at once

    // Hits reach the behaviours after the move, never in the middle of it.
    for (const auto& hit : hits) {
        // Looked up again for each hit, because a behaviour may have destroyed the object during
        // the one before; the remaining hits are then dropped.
        GameObject* go = gameObject();
        if (!go || go->IsDestroyPending()) break;
        // Iterates over a copy of the list, so a behaviour that adds or removes components does
        // not disturb the loop.
        auto components = go->components();
        for (const auto& comp : components) {
            auto* b = dynamic_cast<Behaviour*>(comp.get());
            if (!b || b->IsDestroyed() || b->IsDestroyPending()) continue;
            // An exception from one behaviour is logged and the others still get the hit.
            try {
                b->OnControllerColliderHit(hit);
            } catch (const std::exception& e) {
                Console::Write(LogType::Exception, e.what(), "a controller hit of " + go->name());
            }
        }
    }
    return flags_;
}

std::shared_ptr<Component> CharacterController::Clone() const {
    auto copy = std::make_shared<CharacterController>();
    // Only settings are copied here, not flags_ and velocity_, which are results of the last Move.
    copy->radius_ = radius_;
    copy->height_ = height_;
    copy->skinWidth_ = skinWidth_;
    CopyColliderTo(*copy);
    return copy;
}

}  // namespace VellumEngine
