#pragma once
// The one way native code fires a script callback. An empty or released reference is
// skipped. A failure (a script error, which carries the script stack, or any failure while
// handing the arguments over) never reaches the caller: TryCallback returns its message,
// FireCallback and CallReporting report it on the engine console through
// ReportCallbackFailure. Every failure that reaches this helper is an uncaught script error
// and ends a strict run (engine/StrictRun) with the reported text. A callback may replace
// or release the reference it runs by: the protected call reads nothing of it once the
// script runs.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Console.h"
#include "lua/LuaTypes.h"
#include "lua/LuaVM.h"

namespace QuillLua {

// One console message of the given type: the prefix immediately followed by the failure's
// message; the message is also the stack-trace text. A strict run ends with that text.
void ReportCallbackFailure(VellumEngine::LogType type, std::string_view prefix, std::string_view message) noexcept;
// A strict run ends with the failure; nothing is written (the caller hands it on).
void NoteCallbackFailure(const std::string& message) noexcept;

template <class... Args>
std::optional<std::string> TryCallback(const LuaFunction& callback, const Args&... args) {
    if (!callback) return std::nullopt;
    std::optional<std::string> failure;
    try {
        ReportedCallScope reported;
        callback.Invoke(args...);
        return std::nullopt;
    } catch (const std::exception& e) {
        failure = std::string(e.what());
    } catch (...) {
        failure = std::string("unknown native failure");
    }
    NoteCallbackFailure(*failure);
    return failure;
}

template <class... Args>
void FireCallback(const LuaFunction& callback, VellumEngine::LogType type, std::string_view prefix, const Args&... args) {
    // The same as TryCallback, without building a result on the path taken every frame.
    if (!callback) return;
    try {
        ReportedCallScope reported;
        callback.Invoke(args...);
    } catch (const std::exception& e) {
        ReportCallbackFailure(type, prefix, e.what());
    } catch (...) {
        ReportCallbackFailure(type, prefix, "unknown native failure");
    }
}

// The relays' form: a failure is an error message, "WHAT: " and the failure's text.
template <class... Args>
void CallReporting(const LuaFunction& callback, const char* what, const Args&... args) {
    if (!callback) return;
    try {
        ReportedCallScope reported;
        callback.Invoke(args...);
    } catch (const std::exception& e) {
        ReportCallbackFailure(VellumEngine::LogType::Error, std::string(what) + ": ", e.what());
    } catch (...) {
        ReportCallbackFailure(VellumEngine::LogType::Error, std::string(what) + ": ", "unknown native failure");
    }
}

}  // namespace QuillLua
