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
};

}  // namespace VellumEngine
