#pragma once
#include <string>

#include "engine/Console.h"
#include "lua/LuaTypes.h"

namespace QuillLua {

// Calls a script callback for native code that must carry on whatever the script does: a
// script error is written to the engine console with its traceback, and nothing is thrown.
// An empty callback is skipped. The call goes through a copy, so that a callback that
// replaces its own slot does not pull the reference away mid-call.
template <class... Args>
void CallReporting(const LuaFunction& callback, const char* what, const Args&... args) {
    if (!callback) return;
    LuaFunction keep = callback;
    try {
        keep.Invoke(args...);
    } catch (const LuaError& e) {
        VellumEngine::Console::Write(VellumEngine::LogType::Error, std::string(what) + ": " + e.what(), e.what());
    }
}

}  // namespace QuillLua
