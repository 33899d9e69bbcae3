#pragma once
// How native values cross into and out of Lua. LuaType<T> has, for each type a bound
// function may take or return:
//   Check(L, i)  - the script value at i fits (index beyond the top reads as nil)
//   Get(L, i)    - the value (a reference for script objects taken as T&)
//   Push(L, v)   - pushes v
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Bytes.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "lua/ClassInfo.h"
#include "lua/LuaError.h"
#include "lua/LuaFunction.h"
#include "lua/LuaObjects.h"
#include "lua/LuaValue.h"

namespace QuillLua {

template <class T, class = void>
struct LuaType;

template <class P>
using ArgType = LuaType<std::remove_cv_t<std::remove_reference_t<P>>>;

// Script numbers to native integers: fraction dropped, clamped to the type's range.
template <class T>
T NumberTo(lua_Number d) {
    if (std::isnan(d)) return T(0);
    if (d <= lua_Number(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (d >= lua_Number(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return T(d);
}

// lua_tonumber with the type test folded in, as the C API's own checks do (a numeric
// string counts): only a zero needs a second look.
inline lua_Number CheckedNumber(lua_State* L, int i) {
    lua_Number n = lua_tonumber(L, i);
    if (n == 0 && !lua_isnumber(L, i)) throw BadArgument{};
    return n;
}

template <class T>
struct LuaType<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, std::int64_t>>> {
    static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T Get(lua_State* L, int i) { return NumberTo<T>(lua_tonumber(L, i)); }
    static T GetChecked(lua_State* L, int i) { return NumberTo<T>(CheckedNumber(L, i)); }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, lua_Number(v)); }
};

template <>
struct LuaType<std::int64_t> {
    static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER || IsInt64(L, i); }
    static std::int64_t Get(lua_State* L, int i) { return ToInt64(L, i); }
    static void Push(lua_State* L, std::int64_t v) { PushInt64(L, v); }
};

template <class T>
struct LuaType<T, std::enable_if_t<std::is_enum_v<T>>> {
    static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T Get(lua_State* L, int i) { return T(NumberTo<int>(lua_tonumber(L, i))); }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, lua_Number(int(v))); }
};

template <class T>
struct LuaType<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T Get(lua_State* L, int i) { return T(lua_tonumber(L, i)); }
    static T GetChecked(lua_State* L, int i) { return T(CheckedNumber(L, i)); }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, lua_Number(v)); }
};

template <>
struct LuaType<bool> {
    static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
};

// Texts accept nil (as the empty text) and numbers, as script callers expect.
template <>
struct LuaType<std::string> {
    static bool Check(lua_State* L, int i) {
        int t = lua_type(L, i);
        return t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TNIL || t == LUA_TNONE;
    }
    static std::string Get(lua_State* L, int i) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return s ? std::string(s, n) : std::string();
    }
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct LuaType<const char*> {
    static void Push(lua_State* L, const char* v) { v ? lua_pushstring(L, v) : lua_pushnil(L); }
};

// A nullable or omittable value: nil (or a missing trailing argument) is nullopt.
template <class T>
struct LuaType<std::optional<T>, void> {
    static bool Check(lua_State* L, int i) { return lua_isnoneornil(L, i) || LuaType<T>::Check(L, i); }
    static std::optional<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        return LuaType<T>::Get(L, i);
    }
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) LuaType<T>::Push(L, *v);
        else lua_pushnil(L);
    }
};

template <>
struct LuaType<LuaFunction> {
    static bool Check(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_type(L, i) == LUA_TFUNCTION; }
    static LuaFunction Get(lua_State* L, int i) { return lua_isnoneornil(L, i) ? LuaFunction() : LuaFunction(L, i); }
    static void Push(lua_State* L, const LuaFunction& f) { f.Push(L); }
};

template <>
struct LuaType<LuaValue> {
    static bool Check(lua_State*, int) { return true; }
    static LuaValue Get(lua_State* L, int i) { return LuaValue(L, i); }
    static void Push(lua_State* L, const LuaValue& v) { v.Push(L); }
};

template <>
struct LuaType<VellumEngine::BytesPtr> {
    static bool Check(lua_State* L, int i) { return lua_isnoneornil(L, i) || IsBytesOrString(L, i); }
    static VellumEngine::BytesPtr Get(lua_State* L, int i) { return ToBytes(L, i); }
    static void Push(lua_State* L, const VellumEngine::BytesPtr& b) { PushBytes(L, b); }
};

// Bytes borrowed for the call (a Bytes object, a Lua string, or nil as no bytes); pushed as
// a Bytes object that holds a copy and needs no finaliser.
template <>
struct LuaType<VellumEngine::BytesView> {
    static bool Check(lua_State* L, int i) { return lua_isnoneornil(L, i) || IsBytesOrString(L, i); }
    static VellumEngine::BytesView Get(lua_State* L, int i) {
        VellumEngine::BytesView view;
        ToBytesView(L, i, view);
        return view;
    }
    static void Push(lua_State* L, VellumEngine::BytesView b) { PushBytesCopy(L, b); }
};

template <class T>
struct LuaType<std::vector<T>> {
    static bool Check(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_type(L, i) == LUA_TTABLE; }
    static std::vector<T> Get(lua_State* L, int i) {
        std::vector<T> out;
        if (lua_type(L, i) != LUA_TTABLE) return out;
        int n = int(lua_objlen(L, i));
        out.reserve(size_t(n));
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            if (!LuaType<T>::Check(L, -1)) {
                lua_pop(L, 1);
                throw LuaError("bad element " + std::to_string(k) + " in list");
            }
            out.push_back(LuaType<T>::Get(L, -1));
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const std::vector<T>& v) {
        lua_createtable(L, int(v.size()), 0);
        for (size_t k = 0; k < v.size(); ++k) {
            LuaType<T>::Push(L, v[k]);
            lua_rawseti(L, -2, int(k + 1));
        }
    }
};

#define QB_LUA_MATH_TYPE(Type, Pusher, ...)                                                  \
    template <>                                                                             \
    struct LuaType<VellumEngine::Type> {                                                    \
        static bool Check(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }     \
        static VellumEngine::Type Get(lua_State* L, int i) { return VellumEngine::Type{__VA_ARGS__}; } \
        static void Push(lua_State* L, const VellumEngine::Type& v) { Pusher(L, v); }       \
    };
QB_LUA_MATH_TYPE(Vector2, PushVector2, FieldNumber(L, i, "x"), FieldNumber(L, i, "y"))
QB_LUA_MATH_TYPE(Vector3, PushVector3, FieldNumber(L, i, "x"), FieldNumber(L, i, "y"), FieldNumber(L, i, "z"))
QB_LUA_MATH_TYPE(Vector4, PushVector4, FieldNumber(L, i, "x"), FieldNumber(L, i, "y"), FieldNumber(L, i, "z"),
                 FieldNumber(L, i, "w"))
QB_LUA_MATH_TYPE(Color, PushColor, FieldNumber(L, i, "r"), FieldNumber(L, i, "g"), FieldNumber(L, i, "b"),
                 FieldNumber(L, i, "a", 1))
QB_LUA_MATH_TYPE(Rect, PushRect, FieldNumber(L, i, "x"), FieldNumber(L, i, "y"), FieldNumber(L, i, "width"),
                 FieldNumber(L, i, "height"))
#undef QB_LUA_MATH_TYPE

template <class T>
constexpr bool kIsEngineClass = std::is_base_of_v<VellumEngine::Object, T>;

// Class types that have a conversion of their own; every other class is a script object.
template <class T>
struct HasOwnConversion : std::false_type {};
template <class T>
struct HasOwnConversion<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct HasOwnConversion<std::optional<T>> : std::true_type {};
template <class T>
struct HasOwnConversion<std::vector<T>> : std::true_type {};
template <class T>
struct HasOwnConversion<VellumEngine::Handle<T>> : std::true_type {};

template <class T>
constexpr bool kIsScriptObject = std::is_class_v<T> && !HasOwnConversion<T>::value;

// Does the box hold an object usable as T? Registered classes are told by their class
// chain (which also works for a destroyed object); others need the live object.
template <class T>
bool BoxFits(const Box* b) {
    if (!b) return false;
    const ClassInfo* target = &ClassInfoOf<T>();
    if (b->cls && b->cls->IsA(target)) return true;
    if constexpr (kIsEngineClass<T>) {
        if (target->fullName.empty()) {
            auto live = b->handle.lock();
            return live && dynamic_cast<T*>(live.get()) != nullptr;
        }
    }
    return false;
}

template <class T>
T* BoxGet(const Box* b) {
    if constexpr (kIsEngineClass<T>) {
        // Objects die on the main thread only, where this runs: a handle that has not expired
        // keeps its object for the call, without the reference count of a lock.
        VellumEngine::Object* live = b->handle.expired() ? nullptr : b->object;
        if (!live || live->IsDestroyed()) ThrowDestroyed(b);
        if (b->cls && b->cls->IsA(&ClassInfoOf<T>())) return static_cast<T*>(live);  // the class chain vouches for it
        return dynamic_cast<T*>(live);
    } else {
        return static_cast<T*>(UpcastTo(b, &ClassInfoOf<T>()));
    }
}

namespace detail {
// The boxes that the check of the chosen method form found, by argument index: a call
// checks all its arguments, then gets them, with no other call in between (main thread).
constexpr int kCheckedBoxes = 16;
inline thread_local const Box* checkedBoxes[kCheckedBoxes];
}  // namespace detail

// A script object taken by reference (the self of a method, or a required argument).
template <class T>
struct LuaType<T, std::enable_if_t<kIsScriptObject<T>>> {
    static bool Check(lua_State* L, int i) {
        const Box* box = ToBox(L, i);
        if (i < detail::kCheckedBoxes) detail::checkedBoxes[i] = box;
        return BoxFits<T>(box);
    }
    static T& Get(lua_State* L, int i) {
        const Box* box = i < detail::kCheckedBoxes ? detail::checkedBoxes[i] : ToBox(L, i);
        T* p = BoxGet<T>(box);
        if (!p) throw LuaError("the script object is not of the expected class");
        return *p;
    }
    static T& GetChecked(lua_State* L, int i) {
        const Box* box = ToBox(L, i);
        if (!BoxFits<T>(box)) throw BadArgument{};
        T* p = BoxGet<T>(box);
        if (!p) throw LuaError("the script object is not of the expected class");
        return *p;
    }
};

// A nullable script object: nil, or for engine objects also a destroyed one, gives null.
template <class T>
struct LuaType<T*, std::enable_if_t<std::is_class_v<T>>> {
    static bool Check(lua_State* L, int i) { return lua_isnoneornil(L, i) || BoxFits<T>(ToBox(L, i)); }
    static T* Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        if constexpr (kIsEngineClass<T>) {
            return dynamic_cast<T*>(ToObject(L, i));
        } else {
            return BoxGet<T>(ToBox(L, i));
        }
    }
    static void Push(lua_State* L, T* v) {
        static_assert(kIsEngineClass<T>, "plain objects are returned as std::shared_ptr");
        PushObject(L, v);
    }
};

template <class T>
struct LuaType<std::shared_ptr<T>, std::enable_if_t<std::is_class_v<T>>> {
    static bool Check(lua_State* L, int i) { return lua_isnoneornil(L, i) || BoxFits<T>(ToBox(L, i)); }
    static std::shared_ptr<T> Get(lua_State* L, int i) {
        Box* b = ToBox(L, i);
        if (!b) return nullptr;
        if constexpr (kIsEngineClass<T>) {
            auto live = b->handle.lock();
            if (!live || live->IsDestroyed()) return nullptr;
            return std::dynamic_pointer_cast<T>(live);
        } else {
            return std::shared_ptr<T>(b->owner, BoxGet<T>(b));
        }
    }
    static void Push(lua_State* L, const std::shared_ptr<T>& v) {
        if (!v) {
            lua_pushnil(L);
        } else if constexpr (kIsEngineClass<T>) {
            PushObject(L, v.get());
        } else {
            PushPlain(L, &ClassInfoOf<T>(), const_cast<std::remove_const_t<T>*>(v.get()), std::const_pointer_cast<std::remove_const_t<T>>(v));
        }
    }
};

template <class T>
struct LuaType<VellumEngine::Handle<T>> {
    static void Push(lua_State* L, const VellumEngine::Handle<T>& h) { PushObject(L, h.get()); }
};

// A get that checks the value itself, for methods with a single form.
template <class P>
decltype(auto) GetChecked(lua_State* L, int i) {
    using A = ArgType<P>;
    if constexpr (requires { A::GetChecked(L, i); }) {
        return A::GetChecked(L, i);
    } else {
        if (!A::Check(L, i)) throw BadArgument{};
        return A::Get(L, i);
    }
}

// Pushes every argument of a call; returns how many.
template <class... Args>
int PushAll([[maybe_unused]] lua_State* L, const Args&... args) {
    (ArgType<Args>::Push(L, args), ...);
    return int(sizeof...(Args));
}

template <class... Args>
void LuaFunction::Invoke(const Args&... args) const {
    const VMCore* core = ref_.core();
    if (!core) return;
    lua_State* L = core->L;
    int handler = BeginProtectedCall(L, core->tracebackRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_.ref());
    FinishProtectedCall(L, handler, PushAll(L, args...), 0);
}

template <class... Args>
std::vector<LuaValue> LuaFunction::Call(const Args&... args) const {
    std::vector<LuaValue> results;
    const VMCore* core = ref_.core();
    if (!core) return results;
    lua_State* L = core->L;
    int base = lua_gettop(L);
    int handler = BeginProtectedCall(L, core->tracebackRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_.ref());
    FinishProtectedCall(L, handler, PushAll(L, args...), LUA_MULTRET);
    int top = lua_gettop(L);
    results.reserve(size_t(top - base));
    for (int i = base + 1; i <= top; ++i) results.emplace_back(L, i);
    lua_settop(L, base);
    return results;
}

}  // namespace QuillLua
