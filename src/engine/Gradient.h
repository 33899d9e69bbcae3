#pragma once
#include <vector>

#include "engine/Math.h"

namespace VellumEngine {

struct GradientColorKey {
    Color color{1, 1, 1, 1};
    float time = 0;  // 0 to 1
};
struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;  // 0 to 1
};

// A colour over a time from 0 to 1: colour keys and alpha keys, each blended linearly
// between its neighbours and held before the first key and after the last. Without keys
// it is white, fully opaque.
class Gradient {
public:
    // Keys with times that are not finite are dropped; the others are kept in time order
    // (times are clamped to 0..1).
    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    const std::vector<GradientColorKey>& colorKeys() const { return colorKeys_; }
    const std::vector<GradientAlphaKey>& alphaKeys() const { return alphaKeys_; }
    Color Evaluate(float time) const;

private:
    std::vector<GradientColorKey> colorKeys_;
    std::vector<GradientAlphaKey> alphaKeys_;
};

}  // namespace VellumEngine
