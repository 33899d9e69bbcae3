#include <windows.h>

#include "engine/platform/SystemInfo.h"

namespace VellumEngine {

std::string SystemInfo::deviceModel() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64: return "x86_64";
        case PROCESSOR_ARCHITECTURE_ARM64: return "aarch64";
        case PROCESSOR_ARCHITECTURE_INTEL: return "i686";
        default: return "unknown";
    }
}

std::string SystemInfo::operatingSystem() { return "Windows"; }

int SystemInfo::systemMemorySize() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? int(status.ullTotalPhys / (1024 * 1024)) : 0;
}

}  // namespace VellumEngine
