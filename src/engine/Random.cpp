/*
 * Draws floats from one process-wide Mersenne Twister, seeded by the random device on first use
 * until InitState reseeds it.
 */
#include "engine/Random.h"

#include <cmath>
#include <random>

namespace VellumEngine {
namespace {
std::mt19937& Source() {
    static std::mt19937 source{std::random_device{}()};
    return source;
}
}  // namespace

float Random::Range(float min, float max) {
    if (min > max) std::swap(min, max);
    // Draw in [0, 1] with both ends reachable, then scale.
    std::uniform_int_distribution<unsigned> steps(0, 1u << 24);
    // Exact, as a float holds every integer up to 2^24. Step 8388608 gives t = 0.5, so Range(2, 6)
    // returns 4.
    float t = float(steps(Source())) / float(1u << 24);
    float v = min + (max - min) * t;
    // Rounding in the scaling could step past an end.
    return std::fmin(std::fmax(v, min), max);
}

void Random::InitState(unsigned seed) { Source().seed(seed); }

}  // namespace VellumEngine
