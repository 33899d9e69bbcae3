#pragma once
#include <vector>

#include "engine/Math.h"
#include "engine/render/Vertex.h"

namespace VellumEngine {

class ParticleSystem;

// Camera-facing quads for a particle system's particles: four vertices per particle, in
// particle order (two triangles 0-1-2, 0-2-3), sized and coloured by the particle's current
// size and colour (the start values, reworked by the lifetime modules when they are on).
class ParticleBillboards {
public:
    // Appends the quads of every live particle; right and up are the camera's world axes.
    static void Append(const ParticleSystem& system, const Vector3& right, const Vector3& up, std::vector<Vertex>& out);
};

}  // namespace VellumEngine
