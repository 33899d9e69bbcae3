#pragma once
// The guarded call of the native Lua modules: a C++ failure inside a module function (the
// only one they can meet is running out of memory) becomes a Lua error, raised after the
// try block so that no C++ exception crosses the Lua API and no destructor is left live.
// Lua's own errors are no std::exception and pass through untouched.
#include <exception>
#include <new>

extern "C" {
#include <luajit-2.1/lauxlib.h>
}

namespace LuaModules {

template <lua_CFunction F>
int Guarded(lua_State* L) {
    const char* failure = nullptr;
    int results = 0;
    try {
        results = F(L);
    } catch (const std::bad_alloc&) {
        failure = "not enough memory";
    } catch (const std::exception&) {
        failure = "native failure";
    }
    if (failure) return luaL_error(L, "%s", failure);
    return results;
}

}  // namespace LuaModules
