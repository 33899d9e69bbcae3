#pragma once
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Quaternion.h"

class btCollisionShape;
class btCompoundShape;
class btRigidBody;

namespace VellumEngine {

class Collider;

enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

// A body moved by the physics world. Its shape is made of the solid colliders on its
// object and on its descendants down to the next body (one collider on its own object is
// the shape itself, several make a compound); the triggers among them ride along with it.
// Kinematic bodies follow their transform, the others move their transform. An inactive
// object's body leaves the world and comes back at rest.
class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void setMass(float mass);
    float drag() const { return drag_; }
    void setDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float drag);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool use);
    bool isKinematic() const { return isKinematic_; }
    void setIsKinematic(bool kinematic);
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool freeze);

    Vector3 velocity() const;
    void setVelocity(const Vector3& v);
    Vector3 angularVelocity() const;  // radians per second
    void setAngularVelocity(const Vector3& v);
    Vector3 position() const;

    // Applied in the next physics step.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    // Teleports the body (and its object) to the position.
    void MovePosition(const Vector3& position);
    bool IsSleeping() const;
    void WakeUp();

    Collider* attachedCollider() const { return collider_; }
    void OnAttached() override;
    std::shared_ptr<Component> Clone() const override;

private:
    friend class PhysicsWorld;
    // Applies mass, drag, gravity and the kinematic flag to the Bullet body.
    void ApplySettings();
    static bool Finite(const Vector3& v);

    float mass_ = 1, drag_ = 0, angularDrag_ = 0.05f;
    bool useGravity_ = true, isKinematic_ = false, freezeRotation_ = false;

    std::unique_ptr<btCollisionShape> placeholderShape_;  // while no collider gives a shape
    std::unique_ptr<btRigidBody> body_;
    Collider* collider_ = nullptr;              // the one collider that is the body's shape itself
    std::unique_ptr<btCompoundShape> compound_;  // the shape when several colliders make it
    std::vector<Collider*> shapes_;              // the compound's children, by index
    std::vector<Collider*> attached_;            // every collider that belongs to it (shapes and triggers riding)
    bool shapesAreTriggers_ = false;
    bool inWorld_ = false;
    bool registered_ = false;
    bool builtLive_ = false;
    bool wasInactive_ = false;  // left the world with its object: back at rest
    int syncedLayer_ = -1;
    Vector3 velocityBeforeStep_;
    Vector3 writtenPosition_;  // the pose last written to the transform
    Quaternion writtenRotation_;
};

}  // namespace VellumEngine
