#pragma once
#include <string>

namespace VellumEngine {

// Facts about the machine, for the scripts (registered on first use).
class SystemInfo {
public:
    static std::string deviceModel();
    static std::string operatingSystem();
    static int processorCount();
    static int systemMemorySize();  // MiB
    // Rendering into textures and full-screen passes: both need a working GL context.
    static bool supportsRenderTextures();
    static bool supportsImageEffects();
    static std::string graphicsDeviceName();
    static int maxTextureSize();
};

}  // namespace VellumEngine
