#include "engine/particles/ParticleBillboards.h"

#include "engine/Transform.h"
#include "engine/particles/ParticleSystem.h"

namespace VellumEngine {

void ParticleBillboards::Append(const ParticleSystem& system, const Vector3& right, const Vector3& up, std::vector<Vertex>& out) {
    const auto& particles = system.particles();
    size_t base = out.size();
    out.resize(base + particles.size() * 4);
    Vertex* v = out.data() + base;
    // Local particles go through the system's transform, taken once as an affine map.
    bool local = system.main.simulationSpace == ParticleSimulationSpace::Local;
    Vector3 origin, ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    if (local) {
        const Transform* t = system.transform();
        origin = t->TransformPoint({0, 0, 0});
        ax = t->TransformPoint({1, 0, 0}) - origin;
        ay = t->TransformPoint({0, 1, 0}) - origin;
        az = t->TransformPoint({0, 0, 1}) - origin;
    }
    auto quad = [&](const Particle& p, const Color& color, float size) {
        Vector3 c = origin + ax * p.position.x + ay * p.position.y + az * p.position.z;
        float h = size * 0.5f;
        Vector3 r = right * h, u = up * h;
        v[0] = {c - r - u, {0, 0}, color, {0, 0, -1}};
        v[1] = {c + r - u, {1, 0}, color, {0, 0, -1}};
        v[2] = {c + r + u, {1, 1}, color, {0, 0, -1}};
        v[3] = {c - r + u, {0, 1}, color, {0, 0, -1}};
        v += 4;
    };
    if (system.colorOverLifetime.enabled || system.sizeOverLifetime.enabled) {
        for (const Particle& p : particles) quad(p, system.CurrentColor(p), system.CurrentSize(p));
    } else {
        for (const Particle& p : particles) quad(p, p.startColor, p.startSize);
    }
}

}  // namespace VellumEngine
