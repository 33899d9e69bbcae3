#include <sys/utsname.h>
#include <unistd.h>

#include "engine/platform/SystemInfo.h"

namespace VellumEngine {

std::string SystemInfo::deviceModel() {
    utsname u{};
    return uname(&u) == 0 ? std::string(u.machine) : std::string("unknown");
}

std::string SystemInfo::operatingSystem() {
    utsname u{};
    return uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : std::string("unknown");
}

int SystemInfo::systemMemorySize() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return (pages > 0 && size > 0) ? int((double(pages) * double(size)) / (1024.0 * 1024.0)) : 0;
}

}  // namespace VellumEngine
