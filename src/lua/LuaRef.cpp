/*
 * Keeps a Lua value alive for native code by storing it in the registry under an integer key.
 */
#include "lua/LuaRef.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
}

namespace QuillLua {

LuaRef::LuaRef(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return;
    LuaVM* vm = LuaVM::From(L);
    if (!vm) return;
    lua_pushvalue(L, idx);
    data_ = std::make_shared<Data>();
    data_->vm = vm->core();
    data_->ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaRef::Data::~Data() {
    // Closing the VM frees the whole registry, so a key is given back only while it is open.
    if (vm->L && !vm->closing && ref >= 0) luaL_unref(vm->L, LUA_REGISTRYINDEX, ref);
}

bool LuaRef::Push(lua_State* L) const {
    if (!state()) {
        lua_pushnil(L);
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, data_->ref);
    return true;
}

}  // namespace QuillLua
