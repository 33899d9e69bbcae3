#pragma once
#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Quaternion.h"

class btCollisionObject;
class btCollisionShape;

namespace VellumEngine {

class Rigidbody;

// A collision volume on a scene object, solid or a trigger. Without a rigidbody on its
// object or an ancestor it is static (it follows its transform); with one it is a shape
// of the nearest such body, placed by its transform relative to the body's. It takes part
// only while it is enabled and its object is active in the hierarchy.
class Collider : public Component {
public:
    ~Collider() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool trigger);
    // Offset of the volume from the object's origin, in the object's own space.
    Vector3 center() const { return center_; }
    void setCenter(const Vector3& center);

    Rigidbody* attachedRigidbody() const { return rigidbody_; }
    // The Bullet object that stands for this collider in the world, if it is in it.
    btCollisionObject* collisionObject() const { return inWorld_; }

    // Whether a world-space point lies inside the volume.
    virtual bool ContainsPoint(const Vector3& world) const = 0;
    // The volume's centre in world space.
    Vector3 worldCenter() const;

    void OnAttached() override;

protected:
    Collider();
    // The shape for the object's current scale, in the volume's own space.
    virtual std::unique_ptr<btCollisionShape> MakeShape(const Vector3& scale) const = 0;
    // Marks the shape for rebuilding before the next physics use.
    void ShapeChanged();
    // Copies what a copy made by Instantiate keeps: enabled, trigger, center.
    void CopyColliderTo(Collider& copy) const;
    // A size that must be positive and finite: warns and keeps what it can.
    static float CheckedSize(const char* what, float value, float previous);

private:
    friend class PhysicsWorld;
    friend class Rigidbody;
    bool enabled_ = true;
    bool isTrigger_ = false;
    Vector3 center_;

    // Kept by the physics world.
    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<btCollisionObject> staticObject_;  // when no rigidbody carries the shape
    Rigidbody* rigidbody_ = nullptr;        // the body it belongs to (a shape of it, or a trigger riding on it)
    btCollisionObject* inWorld_ = nullptr;  // the object registered for this collider
    Vector3 shapeScale_{0, 0, 0};
    Vector3 syncedPosition_;
    Quaternion syncedRotation_;
    int syncedLayer_ = -1;
    int childIndex_ = -1;                   // its place in the body's compound shape
    bool shapeDirty_ = true;
    bool registered_ = false;
    // What the last build saw: changes of the hierarchy are compared with it.
    Rigidbody* builtOwner_ = nullptr;
    bool builtLive_ = false;
};

}  // namespace VellumEngine
