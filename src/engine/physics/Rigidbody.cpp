#include "engine/physics/Rigidbody.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>

#include "engine/Console.h"
#include "engine/Transform.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace VellumEngine {

namespace {
void WarnNotFinite(const char* what) {
    Console::Write(LogType::Warning, std::string("Rigidbody ") + what + " must be finite; the value is ignored.");
}
}  // namespace

Rigidbody::Rigidbody() {
    // Until a collider gives the body its shape: a small sphere that collides with nothing.
    placeholderShape_ = std::make_unique<btSphereShape>(0.01f);
    // The body holds a raw pointer to the shape; placeholderShape_ is declared before body_, so it
    // is destroyed after it. With a null motion state, poses must be copied in and out by hand.
    btRigidBody::btRigidBodyConstructionInfo info(mass_, nullptr, placeholderShape_.get());
    body_ = std::make_unique<btRigidBody>(info);
    // Without this flag Bullet would overwrite the body's own gravity, set in ApplySettings, when
    // the body joins the world.
    body_->setFlags(body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
}

// The world keeps raw pointers to bodies, so this one must leave while body_ is still alive.
Rigidbody::~Rigidbody() { PhysicsWorld::Instance().Remove(this); }

void Rigidbody::OnAttached() {
    writtenPosition_ = transform()->position();
    writtenRotation_ = transform()->rotation();
    PhysicsWorld::Instance().Add(this);
}

bool Rigidbody::Finite(const Vector3& v) { return IsFinite(v); }

void Rigidbody::setMass(float mass) {
    // Zero is refused because Bullet takes a zero mass to mean an immovable body.
    if (!std::isfinite(mass) || mass <= 0) {
        Console::Write(LogType::Warning, "Rigidbody mass must be a positive finite number; the mass is left at " +
                                             std::to_string(mass_) + " (" + name() + ").");
        return;
    }
    mass_ = mass;
    PhysicsWorld::Instance().MarkDirty(this);
}

void Rigidbody::setDrag(float drag) {
    if (!std::isfinite(drag) || drag < 0) return WarnNotFinite("drag (and not negative)");
    // Stored unclamped: a drag of 5 reads back as 5, though ApplySettings hands Bullet 1.
    drag_ = drag;
    ApplySettings();
}

void Rigidbody::setAngularDrag(float drag) {
    if (!std::isfinite(drag) || drag < 0) return WarnNotFinite("angular drag (and not negative)");
    angularDrag_ = drag;
    ApplySettings();
}

void Rigidbody::setUseGravity(bool use) {
    useGravity_ = use;
    ApplySettings();
}

void Rigidbody::setIsKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    isKinematic_ = kinematic;
    PhysicsWorld::Instance().MarkDirty(this);
}

void Rigidbody::setFreezeRotation(bool freeze) {
    freezeRotation_ = freeze;
    ApplySettings();
}

Vector3 Rigidbody::velocity() const { return FromBullet(body_->getLinearVelocity()); }

void Rigidbody::setVelocity(const Vector3& v) {
    if (!Finite(v)) return WarnNotFinite("velocity");
    body_->setLinearVelocity(ToBullet(v));
    // Bullet does not move a sleeping body, so a new velocity has to wake it.
    body_->activate(true);
}

Vector3 Rigidbody::angularVelocity() const { return FromBullet(body_->getAngularVelocity()); }

void Rigidbody::setAngularVelocity(const Vector3& v) {
    if (!Finite(v)) return WarnNotFinite("angular velocity");
    body_->setAngularVelocity(ToBullet(v));
    body_->activate(true);
}

Vector3 Rigidbody::position() const { return transform()->position(); }

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (!Finite(force)) return WarnNotFinite("force");
    // Zero mass already cancels forces and impulses, but VelocityChange would still set a speed
    // directly.
    if (isKinematic_) return;
    btVector3 f = ToBullet(force);
    // Bullet divides forces and impulses by the mass. With mass 2 and a vector of 10, Force
    // accelerates by 5 and Acceleration by 10, while Impulse adds 5 to the velocity at once and
    // VelocityChange adds 10.
    switch (mode) {
        case ForceMode::Force: body_->applyCentralForce(f); break;
        case ForceMode::Acceleration: body_->applyCentralForce(f * mass_); break;
        case ForceMode::Impulse: body_->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: body_->setLinearVelocity(body_->getLinearVelocity() + f); break;
    }
    body_->activate(true);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (!Finite(torque)) return WarnNotFinite("torque");
    if (isKinematic_) return;
    btVector3 t = ToBullet(torque);
    switch (mode) {
        case ForceMode::Force:
        case ForceMode::Acceleration: body_->applyTorque(t); break;
        case ForceMode::Impulse: body_->applyTorqueImpulse(t); break;
        case ForceMode::VelocityChange: body_->setAngularVelocity(body_->getAngularVelocity() + t); break;
    }
    body_->activate(true);
}

void Rigidbody::MovePosition(const Vector3& position) {
    if (!Finite(position)) return WarnNotFinite("position");
    transform()->setPosition(position);  // the next step takes it from the transform
}

bool Rigidbody::IsSleeping() const { return !body_->isActive(); }

void Rigidbody::WakeUp() { body_->activate(true); }

void Rigidbody::ApplySettings() {
    btRigidBody& b = *body_;
    btCollisionShape* shape = b.getCollisionShape();
    float m = isKinematic_ ? 0.0f : mass_;
    btVector3 inertia(0, 0, 0);
    if (m > 0) {
        if (shape == placeholderShape_.get()) inertia = btVector3(1, 1, 1) * m * 0.4f * 0.25f;
        else shape->calculateLocalInertia(m, inertia);
    }
    b.setMassProps(m, inertia);
    b.updateInertiaTensor();
    int flags = b.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (isKinematic_) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (shapesAreTriggers_) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b.setCollisionFlags(flags);
    b.setActivationState(isKinematic_ ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    b.setGravity(useGravity_ && !isKinematic_ ? ToBullet(PhysicsWorld::Instance().gravity()) : btVector3(0, 0, 0));
    // Bullet's damping is the fraction of velocity lost per second.
    b.setDamping(std::clamp(drag_, 0.0f, 1.0f), std::clamp(angularDrag_, 0.0f, 1.0f));
    b.setAngularFactor(freezeRotation_ ? 0.0f : 1.0f);
    if (isKinematic_) b.setLinearVelocity(btVector3(0, 0, 0));
    b.activate(true);
}

// Copies settings but no velocity, collider or registration. The fields bypass the setters, so the
// copy's own Bullet body takes them when ApplySettings runs on it.
std::shared_ptr<Component> Rigidbody::Clone() const {
    auto copy = std::make_shared<Rigidbody>();
    copy->mass_ = mass_, copy->drag_ = drag_, copy->angularDrag_ = angularDrag_;
    copy->useGravity_ = useGravity_, copy->isKinematic_ = isKinematic_, copy->freezeRotation_ = freezeRotation_;
    return copy;
}

}  // namespace VellumEngine
