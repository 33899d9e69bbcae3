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
    if (auto core = vm.lock(); core && core->L && !core->closing && ref >= 0) luaL_unref(core->L, LUA_REGISTRYINDEX, ref);
}

lua_State* LuaRef::state() const {
    if (!data_) return nullptr;
    auto core = data_->vm.lock();
    return (core && !core->closing) ? core->L : nullptr;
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
