#include "lua/GuardedCall.h"

#include <cxxabi.h>

namespace QuillLua {

const std::string kBadArgumentText = "bad argument";

int RaiseText(lua_State* L, std::string_view text) {
    lua_pushlstring(L, text.data(), text.size());
    return lua_error(L);
}

// The C++ runtime reports a null type for an exception that is not its own.
bool HandlingForeignException() noexcept { return abi::__cxa_current_exception_type() == nullptr; }

}  // namespace QuillLua
