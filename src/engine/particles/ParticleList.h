#pragma once
#include <vector>

#include "engine/particles/Particle.h"

namespace VellumEngine {

// A list of particle records handed between a particle system and its readers.
class ParticleList {
public:
    std::vector<Particle> items;
};

}  // namespace VellumEngine
