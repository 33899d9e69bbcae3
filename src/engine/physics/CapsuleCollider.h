#pragma once
#include "engine/physics/Collider.h"

namespace VellumEngine {

// A capsule volume along one of the object's axes (0 x, 1 y, 2 z); height includes the caps.
class CapsuleCollider : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float radius);
    float height() const { return height_; }
    void setHeight(float height);
    int direction() const { return direction_; }
    void setDirection(int axis);
    bool ContainsPoint(const Vector3& world) const override;
    std::shared_ptr<Component> Clone() const override;

    // The capsule geometry, shared with the character controller.
    static std::unique_ptr<btCollisionShape> MakeCapsule(float radius, float height, int axis, const Vector3& scale);
    // Whether a point in the capsule's own space (relative to its centre) lies inside.
    static bool CapsuleContains(float radius, float height, int axis, const Vector3& scale, const Vector3& local);

protected:
    std::unique_ptr<btCollisionShape> MakeShape(const Vector3& scale) const override;

private:
    float radius_ = 0.5f;
    float height_ = 2;
    int direction_ = 1;
};

}  // namespace VellumEngine
