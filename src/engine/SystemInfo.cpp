#include "engine/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <thread>

#include "engine/render/GraphicsDevice.h"

namespace VellumEngine {

std::string SystemInfo::deviceModel() {
    utsname u{};
    return uname(&u) == 0 ? std::string(u.machine) : std::string("unknown");
}

std::string SystemInfo::operatingSystem() {
    utsname u{};
    return uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : std::string("unknown");
}

// The standard library may return 0 when the count cannot be determined.
int SystemInfo::processorCount() { return int(std::thread::hardware_concurrency()); }

int SystemInfo::systemMemorySize() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return (pages > 0 && size > 0) ? int((double(pages) * double(size)) / (1024.0 * 1024.0)) : 0;
}

bool SystemInfo::supportsRenderTextures() { return GraphicsDevice::Instance().available(); }
bool SystemInfo::supportsImageEffects() { return GraphicsDevice::Instance().available(); }
std::string SystemInfo::graphicsDeviceName() {
    return GraphicsDevice::Instance().available() ? GraphicsDevice::Instance().description() : std::string("Null Device");
}
int SystemInfo::maxTextureSize() {
    // The answer is dropped, so only the call's effect on the device can matter; keep it before
    // the size query.
    GraphicsDevice::Instance().available();
    return GraphicsDevice::Instance().maxTextureSize();
}

}  // namespace VellumEngine
