#pragma once
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace VellumEngine {

// Draws the mesh of the object's MeshFilter with its material, every pass.
class MeshRenderer : public Renderer {
public:
    Mesh* mesh() const;
    bool transparent() const override;
    void GetBounds(Vector3& min, Vector3& max) const override;
    std::shared_ptr<Component> Clone() const override;

    // A scene object named after the kind, with a MeshFilter holding the primitive mesh, a
    // MeshRenderer with a material of its own ("Unlit/Texture", white) and the matching
    // collider: box (cube; a box without depth behind a plane or quad), sphere, capsule
    // (capsule and cylinder).
    static GameObject* CreatePrimitive(PrimitiveType type);
};

}  // namespace VellumEngine
