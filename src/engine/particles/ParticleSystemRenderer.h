#pragma once
#include <cstdint>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/render/Vertex.h"

namespace VellumEngine {

// Draws the particles of the particle system on its object as camera-facing billboards,
// blended after the opaque geometry ("Sprites/Default" unless a material is given).
class ParticleSystemRenderer : public Renderer {
public:
    bool transparent() const override { return true; }
    void GetBounds(Vector3& min, Vector3& max) const override;
    void Draw(const Camera& camera, const Matrix4x4& viewProjection) override;
    std::shared_ptr<Component> Clone() const override;

private:
    std::vector<Vertex> vertices_;  // kept between frames: no allocation once warm
    std::vector<std::uint32_t> indices_;
};

}  // namespace VellumEngine
