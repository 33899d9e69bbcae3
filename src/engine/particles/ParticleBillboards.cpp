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
        // The modules sampled once across the life: a particle looks up its age's sample
        // (1024 of them, closer than a colour's 8 bits can show) instead of searching the
        // gradient's and the curve's keys. Kept from call to call: a frame allocates nothing.
        constexpr int kSamples = 1024;
        static std::vector<Color> colors(kSamples + 1);
        static std::vector<float> sizes(kSamples + 1);
        const bool colored = system.colorOverLifetime.enabled, sized = system.sizeOverLifetime.enabled;
        for (int i = 0; i <= kSamples; ++i) {
            float age = float(i) / kSamples;
            if (colored) colors[size_t(i)] = system.colorOverLifetime.color.Evaluate(age);
            if (sized) sizes[size_t(i)] = system.sizeOverLifetime.size.Evaluate(age) * system.sizeOverLifetime.sizeMultiplier;
        }
        for (const Particle& p : particles) {
            auto at = size_t(ParticleSystem::AgeFraction(p) * kSamples + 0.5f);
            Color c = p.startColor;
            if (colored) {
                const Color& g = colors[at];
                c = {c.r * g.r, c.g * g.g, c.b * g.b, c.a * g.a};
            }
            quad(p, c, sized ? p.startSize * sizes[at] : p.startSize);
        }
    } else {
        for (const Particle& p : particles) quad(p, p.startColor, p.startSize);
    }
}

}  // namespace VellumEngine
