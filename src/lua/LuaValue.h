#pragma once
#include <string>

#include "lua/LuaRef.h"

namespace QuillLua {

// Any script value held by native code (a callback's target, a result). Nil holds nothing.
class LuaValue {
public:
    LuaValue() = default;
    LuaValue(lua_State* L, int idx);

    bool isNil() const {
        bool byReference = type_ != LUA_TNIL && type_ != LUA_TNUMBER && type_ != LUA_TBOOLEAN && type_ != LUA_TSTRING;
        return type_ == LUA_TNIL || (byReference && !ref_.valid());
    }
    int type() const { return type_; }
    void Push(lua_State* L) const;

    double number() const { return number_; }
    bool boolean() const { return boolean_; }
    const std::string& string() const { return string_; }
    // Text form, as Lua's tostring would give for the simple types.
    std::string ToString() const;

private:
    int type_ = LUA_TNIL;
    double number_ = 0;
    bool boolean_ = false;
    std::string string_;
    LuaRef ref_;  // tables, functions, userdata
};

}  // namespace QuillLua
