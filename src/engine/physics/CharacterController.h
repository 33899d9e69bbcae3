#pragma once
#include "engine/physics/Collider.h"

namespace VellumEngine {

// Which sides of a character controller touched something during its last Move.
enum CollisionFlags : int { CollisionFlagsNone = 0, CollisionFlagsSides = 1, CollisionFlagsAbove = 2, CollisionFlagsBelow = 4 };

// A capsule moved by scripts: Move slides it along what it runs into and reports each hit
// to its object's behaviours (after the move) as a controller hit.
class CharacterController : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float radius);
    float height() const { return height_; }
    void setHeight(float height);
    float skinWidth() const { return skinWidth_; }
    void setSkinWidth(float width);

    int Move(const Vector3& motion);
    int collisionFlags() const { return flags_; }
    bool isGrounded() const { return (flags_ & CollisionFlagsBelow) != 0; }
    Vector3 velocity() const { return velocity_; }

    bool ContainsPoint(const Vector3& world) const override;
    std::shared_ptr<Component> Clone() const override;

protected:
    std::unique_ptr<btCollisionShape> MakeShape(const Vector3& scale) const override;

private:
    float radius_ = 0.5f;
    float height_ = 2;
    float skinWidth_ = 0.01f;
    int flags_ = CollisionFlagsNone;
    Vector3 velocity_;
};

}  // namespace VellumEngine
