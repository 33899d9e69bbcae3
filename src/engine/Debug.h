#pragma once
#include <source_location>
#include <string_view>

namespace VellumEngine {

// Shortcuts to the engine console; the stack-trace text of a native message names the
// place that wrote it.
class Debug {
public:
    static void Log(std::string_view message, std::source_location where = std::source_location::current());
    static void LogWarning(std::string_view message, std::source_location where = std::source_location::current());
    static void LogError(std::string_view message, std::source_location where = std::source_location::current());
    static void LogAssertion(std::string_view message, std::source_location where = std::source_location::current());
    static void LogException(std::string_view message, std::source_location where = std::source_location::current());
};

}  // namespace VellumEngine
