#pragma once
#include <memory>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/render/Matrix4x4.h"

namespace VellumEngine {

class Camera;
class Material;
class Mesh;

// Base of the components that cameras draw. Every renderer alive is listed so that a
// camera finds the ones its culling mask takes.
class Renderer : public Behaviour {
public:
    ~Renderer() override;

    std::shared_ptr<Material> sharedMaterial;
    int sortingOrder = 0;
    // This renderer's own copy of the shared material, made on first use, so that
    // changing it leaves the other users of the shared one alone.
    Material* material();
    void setMaterial(std::shared_ptr<Material> m);

    // Seen by some camera in the last frame that rendered.
    bool isVisible() const { return visible_; }
    // Drawn after the opaque geometry, back to front.
    virtual bool transparent() const { return false; }
    // World-space bounds.
    virtual void GetBounds(Vector3& min, Vector3& max) const = 0;
    // Draws for the camera; renderers that build their geometry per camera (particles)
    // do it here, the mesh and sprite renderers are drawn by the scene renderer itself.
    virtual void Draw(const Camera& /*camera*/, const Matrix4x4& /*viewProjection*/) {}

    static const std::vector<Renderer*>& all();

protected:
    Renderer();
    void CopySettingsTo(Renderer& other) const;

private:
    friend class SceneRenderer;
    friend class FrameRenderer;
    bool visible_ = false;
    Material* ownCopy_ = nullptr;
    bool seenThisFrame_ = false;
};

}  // namespace VellumEngine
