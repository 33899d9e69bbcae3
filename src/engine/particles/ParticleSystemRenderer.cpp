/*
 * Turns the live particles of the system on the same object into camera-facing quads and draws
 * them once for each material pass that can be set. Draw rebuilds the vertices from the camera's
 * rotation on every call, while the index list only grows, because its pattern is the same for any
 * particles.
 */
#include "engine/particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <memory>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleBillboards.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace VellumEngine {

namespace {
// Built by the first draw that has no material of its own, then shared by all such draws.
Material& DefaultParticleMaterial() {
    static std::shared_ptr<Material> material = std::make_shared<Material>(Shader::Find("Sprites/Default"));
    return *material;
}
}  // namespace

void ParticleSystemRenderer::GetBounds(Vector3& min, Vector3& max) const {
    // Without a system or live particles the bounds stay this single point.
    min = max = transform()->position();
    const ParticleSystem* ps = gameObject()->GetComponent<ParticleSystem>();
    if (!ps || ps->particles().empty()) return;
    bool first = true;
    for (const Particle& p : ps->particles()) {
        Vector3 c = ps->WorldPosition(p);
        float h = p.startSize * 0.5f;
        Vector3 lo{c.x - h, c.y - h, c.z - h}, hi{c.x + h, c.y + h, c.z + h};
        // The first particle replaces the point set above; merging with it would stretch the box
        // back to the object when the particles are far from it. A particle at x = 3 with
        // startSize 2 spans 2 to 4.
        if (first) min = lo, max = hi, first = false;
        min = {std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z)};
        max = {std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z)};
    }
}

void ParticleSystemRenderer::Draw(const Camera& camera, const Matrix4x4& viewProjection) {
    const ParticleSystem* ps = gameObject()->GetComponent<ParticleSystem>();
    if (!ps || ps->particles().empty()) return;
    Quaternion q = camera.transform()->rotation();
    vertices_.clear();
    ParticleBillboards::Append(*ps, q * Vector3{1, 0, 0}, q * Vector3{0, 1, 0}, vertices_);
    size_t quads = vertices_.size() / 4;
    // Quad k uses vertices 4k to 4k + 3, so k = 1 gives 4, 5, 6 and 4, 6, 7. Entries already there
    // stay valid and only new quads are filled in; after a fuller frame the list is longer than
    // needed, which is why the draw call passes quads * 6 and not its size.
    if (indices_.size() < quads * 6) {
        size_t from = indices_.size() / 6;
        indices_.resize(quads * 6);
        for (size_t k = from; k < quads; ++k) {
            auto b = std::uint32_t(k * 4);
            std::uint32_t* i = &indices_[k * 6];
            i[0] = b, i[1] = b + 1, i[2] = b + 2, i[3] = b, i[4] = b + 2, i[5] = b + 3;
        }
    }
    Material& material = sharedMaterial ? *sharedMaterial : DefaultParticleMaterial();
    DrawMatrices m;
    m.view = camera.worldToCameraMatrix();
    m.projection = camera.projectionMatrix();
    // No object transform is applied at this stage, so the vertices have to be in world space
    // already.
    m.model = Matrix4x4::identity();
    m.mvp = viewProjection;
    for (int p = 0; p < material.passCount(); ++p)
        if (material.SetPass(p, m, nullptr))
            GraphicsDevice::Instance().DrawStream(vertices_.data(), int(vertices_.size()), indices_.data(), int(quads * 6));
}

std::shared_ptr<Component> ParticleSystemRenderer::Clone() const {
    auto copy = std::make_shared<ParticleSystemRenderer>();
    CopySettingsTo(*copy);
    return copy;
}

}  // namespace VellumEngine
