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

// Fires callbacks many times in a row, for a batch of events: the traceback handler is
// pushed once for the run and a function again only when the callback to call changes (a
// callback may replace the one it runs by), so that each event costs one protected call.
// Try returns a failure as TryCallback does; its caller reports it (ReportCallbackFailure,
// which also ends a strict run). The run leaves the VM's stack as it found it.
class CallbackRun {
public:
    CallbackRun() = default;
    ~CallbackRun() { End(); }
    CallbackRun(const CallbackRun&) = delete;
    CallbackRun& operator=(const CallbackRun&) = delete;

    template <class... Args>
    std::optional<std::string> Try(const LuaFunction& callback, const Args&... args) {
        if (!Prepare(callback)) return std::nullopt;
        try {
            lua_pushvalue(L_, handler_ + 1);
            return Call(PushAll(L_, args...));
        } catch (const std::exception& e) {
            lua_settop(L_, handler_ + 1);
            return std::string(e.what());
        } catch (...) {
            lua_settop(L_, handler_ + 1);
            return std::string("unknown native failure");
        }
    }

private:
    // Sets the stack up for callback: false when there is nothing to call.
    bool Prepare(const LuaFunction& callback);
    std::optional<std::string> Call(int nargs);
    void End();

    lua_State* L_ = nullptr;
    int handler_ = 0;       // the traceback handler's slot; the function is in the slot above it
    LuaFunction function_;  // the function in that slot
};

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
