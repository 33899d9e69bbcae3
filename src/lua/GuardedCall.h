#pragma once
// The one rule for native functions called by scripts: every lua_CFunction runs its body
// through GuardedCall. The body reports failures by throwing (LuaError or any
// std::exception, whose message the script gets; BadArgument, which raises the method's
// "invalid arguments" text); the script error is raised only after the body's C++ frames
// have unwound, so no destructor is skipped. Nothing depends on LuaJIT passing C++
// exceptions through Lua frames, which it fully does on x64 only.
//
// A hand-written function is pushed as Guarded<Function>:
//   lua_pushcfunction(L, Guarded<Int64New>);
#include <string>
#include <string_view>
#include <type_traits>

#include "lua/LuaError.h"

extern "C" {
#include <luajit-2.1/lua.h>
}

namespace QuillLua {

// The state (main thread or coroutine) of the innermost script call into native code.
// Inline: it is set around every native call.
class CallingState {
public:
    explicit CallingState(lua_State* L) : previous_(current_) { current_ = L; }
    ~CallingState() { current_ = previous_; }
    CallingState(const CallingState&) = delete;
    CallingState& operator=(const CallingState&) = delete;
    static lua_State* Current() { return current_; }

private:
    static inline thread_local lua_State* current_ = nullptr;
    lua_State* previous_;
};

// Pushes the text and raises it as a script error. Only for places where no C++ object
// with a destructor is alive.
int RaiseText(lua_State* L, std::string_view text);

// True while handling an exception that is not a C++ one: a Lua error on its way through
// native frames (LuaJIT raises those as foreign exceptions on x64). It must go on.
bool HandlingForeignException() noexcept;

// Runs the body of a native function for a script; returns its result count.
// badArgumentText is the text for a BadArgument, or a function giving it that is only
// asked on that failure.
template <class Text, class Call>
int GuardedCall(lua_State* L, Text&& badArgumentText, Call&& call) {
    int results = -1;
    {
        CallingState calling(L);
        try {
            results = call();
        } catch (const BadArgument&) {
            if constexpr (std::is_invocable_v<Text>) {
                const std::string& text = badArgumentText();
                lua_pushlstring(L, text.data(), text.size());
            } else {
                std::string_view text(badArgumentText);
                lua_pushlstring(L, text.data(), text.size());
            }
        } catch (const std::exception& e) {
            lua_pushstring(L, e.what());
        } catch (...) {
            if (HandlingForeignException()) throw;
            lua_pushliteral(L, "unknown native failure");
        }
    }
    // Raised outside the try block, with no C++ object left to unwind.
    if (results < 0) return lua_error(L);
    return results;
}

// The text of a BadArgument thrown by a hand-written function.
extern const std::string kBadArgumentText;

template <lua_CFunction Function>
int Guarded(lua_State* L) {
    return GuardedCall(L, []() -> const std::string& { return kBadArgumentText; }, [L] { return Function(L); });
}

}  // namespace QuillLua
