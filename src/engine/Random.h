#pragma once

namespace VellumEngine {

// The engine's shared random source.
class Random {
public:
    // Uniform in [min, max], both included.
    static float Range(float min, float max);
    static void InitState(unsigned seed);
};

}  // namespace VellumEngine
