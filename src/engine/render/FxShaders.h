#pragma once
#include <string>

namespace VellumEngine {

// The visual effects' shaders ("Fx/GaussianBlur", "Fx/SimpleBlur", "Fx/ScreenSpread", ...),
// compiled in from engine/render/shaders/Fx/ so that a game needs no copies of its own; a
// game's own shaders/Fx files still come first (Shader::Find).
class FxShaders {
public:
    // The source of the effect shader of that name, or null.
    static const char* Source(const std::string& name);
};

}  // namespace VellumEngine
