#pragma once
#include <vector>

#include "lua/LuaRef.h"
#include "lua/LuaValue.h"

namespace QuillLua {

// A script function held by native code. Calling an empty or released one, or one whose
// VM has closed, does nothing. A script error inside the call comes back as LuaError.
// (The call templates are defined in lua/LuaTypes.h, which knows how to push arguments.)
class LuaFunction {
public:
    LuaFunction() = default;
    LuaFunction(lua_State* L, int idx) : ref_(L, idx) {}

    bool valid() const { return ref_.valid(); }
    lua_State* state() const { return ref_.state(); }
    explicit operator bool() const { return valid(); }
    void Release() { ref_.Release(); }
    bool Push(lua_State* L) const { return ref_.Push(L); }
    bool SameAs(const LuaFunction& o) const { return ref_.SameAs(o.ref_); }
    // The VM's shared part while the function is callable, else null; its registry slot.
    const VMCore* core() const { return ref_.core(); }
    int ref() const { return ref_.ref(); }

    // Calls with the arguments, discarding results.
    template <class... Args>
    void Invoke(const Args&... args) const;
    // Calls with the arguments and returns every result.
    template <class... Args>
    std::vector<LuaValue> Call(const Args&... args) const;

private:
    LuaRef ref_;
};

}  // namespace QuillLua
