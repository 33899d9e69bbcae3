/*
 * Moves script values between a Lua stack and native storage. Simple types are copied into fields
 * and anything else is held through ref_; type_ decides which field Push and ToString read.
 */
#include "lua/LuaValue.h"

#include <cstdio>

namespace QuillLua {

LuaValue::LuaValue(lua_State* L, int idx) : type_(lua_type(L, idx)) {
    switch (type_) {
        // An index past the stack top counts as nil, so a missing argument and an explicit nil
        // look alike afterwards.
        case LUA_TNONE: type_ = LUA_TNIL; break;
        case LUA_TNIL: break;
        case LUA_TNUMBER: number_ = lua_tonumber(L, idx); break;
        case LUA_TBOOLEAN: boolean_ = lua_toboolean(L, idx) != 0; break;
        case LUA_TSTRING: {
            size_t n = 0;
            // The length is taken too, so strings with embedded zero bytes survive the copy.
            const char* s = lua_tolstring(L, idx, &n);
            string_.assign(s, n);
            break;
        }
        default: ref_ = LuaRef(L, idx); break;
    }
}

void LuaValue::Push(lua_State* L) const {
    switch (type_) {
        case LUA_TNUMBER: lua_pushnumber(L, number_); break;
        case LUA_TBOOLEAN: lua_pushboolean(L, boolean_); break;
        case LUA_TSTRING: lua_pushlstring(L, string_.data(), string_.size()); break;
        case LUA_TNIL: lua_pushnil(L); break;
        default: ref_.Push(L); break;
    }
}

std::string LuaValue::ToString() const {
    switch (type_) {
        case LUA_TNUMBER: {
            char buf[64];
            // Fourteen significant digits, as Lua prints numbers: 3.0 gives "3".
            std::snprintf(buf, sizeof buf, "%.14g", number_);
            return buf;
        }
        case LUA_TBOOLEAN: return boolean_ ? "true" : "false";
        case LUA_TSTRING: return string_;
        case LUA_TNIL: return "nil";
        default: return ref_.valid() ? std::string(lua_typename(nullptr, type_)) : "nil";
    }
}

}  // namespace QuillLua
