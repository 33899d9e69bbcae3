/*
 * Declares the box kind of collider, whose one setting of its own is its size.
 */
#pragma once
#include "engine/physics/Collider.h"

namespace VellumEngine {

// A box volume.
class BoxCollider : public Collider {
public:
    Vector3 size() const { return size_; }
    void setSize(const Vector3& size);
    bool ContainsPoint(const Vector3& world) const override;
    std::shared_ptr<Component> Clone() const override;

protected:
    std::unique_ptr<btCollisionShape> MakeShape(const Vector3& scale) const override;

private:
    // Full edge lengths before the object's scale, not half extents.
    Vector3 size_{1, 1, 1};
};

}  // namespace VellumEngine
