#include "engine/Guard.h"

#include <exception>

#include "engine/Console.h"
#include "engine/ScriptError.h"

namespace VellumEngine {

void ReportCurrentException(std::string_view where) noexcept {
    try {
        try {
            throw;
        } catch (const ScriptError& e) {
            Console::Write(LogType::Error, e.what(), where);
        } catch (const std::exception& e) {
            Console::Write(LogType::Exception, e.what(), where);
        } catch (...) {
            Console::Write(LogType::Exception, "unknown failure", where);
        }
    } catch (...) {
        // The console itself failed (out of memory): nothing is left to tell it to.
    }
}

}  // namespace VellumEngine
