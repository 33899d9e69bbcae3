#include "engine/ui/UIMesh.h"

#include <algorithm>
#include <cmath>

namespace VellumEngine::UI {

Color32 Color32::From(const Color& c) {
    auto channel = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

}  // namespace VellumEngine::UI
