#pragma once
#include <exception>
#include <string>
#include <string_view>

#include "engine/Console.h"
#include "lua/LuaTypes.h"

namespace QuillLua {

// Calls a script callback held in a slot, if the slot holds one. A script error is
// reported on the engine console with its traceback and goes no further, so that the
// native step that raised the event carries on. The call goes through a copy: the
// callback may replace or empty its own slot.
template <class... Args>
void FireCallback(const LuaFunction& slot, std::string_view what, const Args&... args) {
    if (!slot) return;
    LuaFunction keep = slot;
    try {
        keep.Invoke(args...);
    } catch (const std::exception& e) {
        VellumEngine::Console::Write(VellumEngine::LogType::Error, std::string(what) + ": " + e.what(), e.what());
    }
}

}  // namespace QuillLua
