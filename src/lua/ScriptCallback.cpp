#include "lua/ScriptCallback.h"

#include "engine/StrictRun.h"

namespace QuillLua {

void ReportCallbackFailure(VellumEngine::LogType type, std::string_view prefix, std::string_view message) noexcept {
    try {
        std::string text;
        text.reserve(prefix.size() + message.size());
        text.append(prefix).append(message);
        VellumEngine::Console::Write(type, text, message);
        VellumEngine::StrictRun::Fail(text);
    } catch (...) {
        // Out of memory while reporting: nothing more can be said.
    }
}

void NoteCallbackFailure(const std::string& message) noexcept {
    try {
        VellumEngine::StrictRun::Fail(message);
    } catch (...) {
    }
}

}  // namespace QuillLua
