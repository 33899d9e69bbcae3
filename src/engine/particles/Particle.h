#pragma once
#include <cstdint>

#include "engine/Math.h"

namespace VellumEngine {

// One live particle, as the particle system keeps it and as scripts read and write it.
// Positions and velocities are in the system's simulation space.
struct Particle {
    Vector3 position;
    Vector3 velocity;
    float remainingLifetime = 0;
    float startLifetime = 0;
    Color startColor{1, 1, 1, 1};
    float startSize = 1;
    std::uint32_t randomSeed = 0;
    bool insideTrigger = false;  // where the trigger module last saw it
};

}  // namespace VellumEngine
