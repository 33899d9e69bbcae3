#pragma once
#include "engine/physics/Collider.h"

namespace VellumEngine {

// A sphere volume; the largest axis of the object's scale scales its radius.
class SphereCollider : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float radius);
    bool ContainsPoint(const Vector3& world) const override;
    std::shared_ptr<Component> Clone() const override;

protected:
    std::unique_ptr<btCollisionShape> MakeShape(const Vector3& scale) const override;

private:
    float radius_ = 0.5f;
};

}  // namespace VellumEngine
