/*
 * Turns a message and the place it was logged from into a console write, with one method per
 * severity. The source location becomes one line of trace text, which reaches the handlers beside
 * the message; the default sink prints the message alone.
 */
#include "engine/Debug.h"

#include <string>

#include "engine/Console.h"

namespace VellumEngine {
namespace {
std::string TraceOf(const std::source_location& where) {
    std::string trace = where.function_name();
    trace += " (at ";
    trace += where.file_name();
    trace += ':';
    trace += std::to_string(where.line());
    trace += ')';
    return trace;
}
}  // namespace

void Debug::Log(std::string_view m, std::source_location w) { Console::Write(LogType::Log, m, TraceOf(w)); }
void Debug::LogWarning(std::string_view m, std::source_location w) { Console::Write(LogType::Warning, m, TraceOf(w)); }
void Debug::LogError(std::string_view m, std::source_location w) { Console::Write(LogType::Error, m, TraceOf(w)); }
void Debug::LogAssertion(std::string_view m, std::source_location w) { Console::Write(LogType::Assert, m, TraceOf(w)); }
void Debug::LogException(std::string_view m, std::source_location w) { Console::Write(LogType::Exception, m, TraceOf(w)); }

}  // namespace VellumEngine
