#include "engine/platform/SystemInfo.h"

#include <thread>

#include "engine/render/GraphicsDevice.h"

// The machine-dependent values are in SystemInfo_posix.cpp and SystemInfo_win32.cpp.
namespace VellumEngine {

int SystemInfo::processorCount() { return int(std::thread::hardware_concurrency()); }

bool SystemInfo::supportsRenderTextures() { return GraphicsDevice::Instance().available(); }
bool SystemInfo::supportsImageEffects() { return GraphicsDevice::Instance().available(); }
std::string SystemInfo::graphicsDeviceName() {
    return GraphicsDevice::Instance().available() ? GraphicsDevice::Instance().description() : std::string("Null Device");
}
int SystemInfo::maxTextureSize() {
    GraphicsDevice::Instance().available();
    return GraphicsDevice::Instance().maxTextureSize();
}

}  // namespace VellumEngine
