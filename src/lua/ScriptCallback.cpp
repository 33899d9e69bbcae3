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

bool CallbackRun::Prepare(const LuaFunction& callback) {
    const VMCore* core = callback.core();
    if (!core) return false;
    if (core->L != L_) {  // the first call of the run, or one into another VM
        End();
        L_ = core->L;
        handler_ = BeginProtectedCall(L_, core->tracebackRef);
        lua_rawgeti(L_, LUA_REGISTRYINDEX, callback.ref());
        function_ = callback;
    } else if (!function_.SameAs(callback)) {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, callback.ref());
        lua_replace(L_, handler_ + 1);
        function_ = callback;
    }
    return true;
}

std::optional<std::string> CallbackRun::Call(int nargs) {
    const int status = lua_pcall(L_, nargs, 0, handler_);
    if (status == 0) return std::nullopt;
    std::string message = LuaVM::PopErrorText(L_, status);
    lua_settop(L_, handler_ + 1);
    return message;
}

void CallbackRun::End() {
    // Only while the VM is open: a closed one has no stack left to restore.
    if (L_ && function_.core()) lua_settop(L_, handler_ - 1);
    L_ = nullptr;
    function_ = {};
}

}  // namespace QuillLua
