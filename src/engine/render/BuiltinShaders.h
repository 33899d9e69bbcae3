#pragma once
#include <string>

namespace VellumEngine {

// The engine's own shaders, compiled in: "Sprites/Default", "UI/Default", "UI/Text",
// "Hidden/BlitCopy", "Unlit/Texture", "Unlit/Color", and the effects' "Fx/..." shaders.
class BuiltinShaders {
public:
    // The source of the built-in shader of that name, or null.
    static const char* Source(const std::string& name);
};

}  // namespace VellumEngine
