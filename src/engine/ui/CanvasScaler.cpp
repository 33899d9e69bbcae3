#include "engine/ui/CanvasScaler.h"

#include <cmath>

namespace VellumEngine::UI {

float CanvasScaler::ScaleFactor(float w, float h) const {
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
    // Blend in log space, so that matching halfway treats width and height alike.
    float logW = std::log2(w / referenceResolution.x);
    float logH = std::log2(h / referenceResolution.y);
    return std::pow(2.0f, logW + (logH - logW) * matchWidthOrHeight);
}

}  // namespace VellumEngine::UI
