#include "lua/LuaObjects.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "lua/GuardedCall.h"
#include "lua/LuaError.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
}

namespace QuillLua {
namespace {
// Registry keys: addresses of these objects.
char kHandleCache, kGenericObjectMeta, kBytesMeta, kCopiedBytesMeta, kInt64Meta;
const char* const kMathNames[] = {"Vector2", "Vector3", "Vector4", "Color", "Rect"};
char kMathMeta[5];
char kMathMetaByName;

struct BytesBox {
    UserKind kind = UserKind::Bytes;
    VellumEngine::BytesPtr bytes;
};
// The header of a userdata that carries its bytes right behind it.
struct CopiedBytesBox {
    UserKind kind = UserKind::CopiedBytes;
    std::uint32_t size = 0;
    const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
};
struct Int64Box {
    UserKind kind = UserKind::Int64;
    std::int64_t value = 0;
};

// Gives null for a value that is not a userdata or has another tag. The tag is read through T
// before the type is known, so kind must stay the first field of the boxes.
template <class T>
T* UserOfKind(lua_State* L, int idx, UserKind kind) {
    if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
    T* p = static_cast<T*>(lua_touserdata(L, idx));
    return p->kind == kind ? p : nullptr;
}

void PushRegistry(lua_State* L, const void* key) {
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// The instance metatable of a registered class; a class that waits for its first use is
// registered now. Objects of a class without one get the generic object metatable.
void PushInstanceMetatable(lua_State* L, const ClassInfo* cls) {
    if (cls) {
        PushRegistry(L, cls);
        if (lua_istable(L, -1)) return;
        lua_pop(L, 1);
        // Registration may be what stores the metatable, hence the second lookup.
        if (LuaVM* vm = LuaVM::From(L); vm && vm->deferred().RegisterClassOf(*vm, cls)) {
            PushRegistry(L, cls);
            if (lua_istable(L, -1)) return;
            lua_pop(L, 1);
        }
    }
    PushRegistry(L, &kGenericObjectMeta);
}

int AbsIndex(lua_State* L, int idx) { return (idx < 0 && idx > LUA_REGISTRYINDEX) ? lua_gettop(L) + idx + 1 : idx; }

// ---- handles and plain objects ----

int BoxGc(lua_State* L) {
    // Lua frees only the raw memory of the userdata; the destructor has to be called here to
    // release the box's weak and shared pointers.
    if (Box* b = ToBox(L, 1)) b->~Box();
    return 0;
}

// Null for a plain box, an expired handle or an object marked destroyed. The lock ends on return,
// so the pointer does not keep the object alive: use it at once and do not store it.
VellumEngine::Object* LiveObject(const Box* b) {
    if (!b || !b->cls || !b->cls->engine) return nullptr;
    auto live = b->handle.lock();
    return (live && !live->IsDestroyed()) ? live.get() : nullptr;
}

int BoxToString(lua_State* L) {
    Box* b = ToBox(L, 1);
    if (!b) {
        lua_pushstring(L, "userdata");
        return 1;
    }
    if (b->cls && !b->cls->engine) {
        lua_pushstring(L, b->cls->fullName.c_str());
        return 1;
    }
    VellumEngine::Object* o = LiveObject(b);
    if (!o) {
        lua_pushstring(L, "null");
        return 1;
    }
    std::string text = o->name() + " (" + (b->cls ? b->cls->fullName : std::string("VellumEngine.Object")) + ")";
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int BoxEq(lua_State* L) {
    Box* a = ToBox(L, 1);
    Box* b = ToBox(L, 2);
    if (!a || !b) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // Engine handles compare by live object, so two handles whose objects are gone compare equal,
    // as both give null. Plain boxes compare by address.
    if (a->cls && a->cls->engine) lua_pushboolean(L, LiveObject(a) == LiveObject(b));
    else lua_pushboolean(L, a->ptr == b->ptr);
    return 1;
}

// ---- Bytes ----

int BytesGc(lua_State* L) {
    if (auto* b = UserOfKind<BytesBox>(L, 1, UserKind::Bytes)) b->~BytesBox();
    return 0;
}

// Both kinds of Bytes object as a view (a shared buffer that is null reads as empty).
bool BytesOf(lua_State* L, int idx, VellumEngine::BytesView& view) {
    if (lua_type(L, idx) != LUA_TUSERDATA) return false;
    const void* p = lua_touserdata(L, idx);
    switch (*static_cast<const UserKind*>(p)) {
        case UserKind::Bytes: view = static_cast<const BytesBox*>(p)->bytes; return true;
        case UserKind::CopiedBytes: {
            auto* c = static_cast<const CopiedBytesBox*>(p);
            view = {c->data(), c->size};
            return true;
        }
        default: return false;
    }
}

int BytesLen(lua_State* L) {
    VellumEngine::BytesView b;
    BytesOf(L, 1, b);
    lua_pushnumber(L, lua_Number(b.size));
    return 1;
}

int BytesStr(lua_State* L) {
    VellumEngine::BytesView b;
    if (!BytesOf(L, 1, b)) throw LuaError("Bytes:str() needs a Bytes object");
    lua_pushlstring(L, reinterpret_cast<const char*>(b.data), b.size);
    return 1;
}

int BytesIndex(lua_State* L) {
    VellumEngine::BytesView b;
    BytesOf(L, 1, b);
    if (lua_type(L, 2) == LUA_TNUMBER) {
        lua_Number i = lua_tonumber(L, 2);
        if (i >= 1 && i <= lua_Number(b.size) && i == std::floor(i)) lua_pushnumber(L, b.data[size_t(i) - 1]);
        else lua_pushnil(L);
        return 1;
    }
    const char* key = lua_tostring(L, 2);
    if (key && std::strcmp(key, "str") == 0) lua_pushcfunction(L, Guarded<BytesStr>);
    else if (key && std::strcmp(key, "len") == 0) lua_pushcfunction(L, Guarded<BytesLen>);
    else lua_pushnil(L);
    return 1;
}

int BytesToString(lua_State* L) {
    VellumEngine::BytesView b;
    BytesOf(L, 1, b);
    std::string text = "Bytes(" + std::to_string(b.size) + ")";
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// ---- int64 ----

std::int64_t CheckInt64Arg(lua_State* L, int idx) {
    // Nil, booleans and tables are refused here because ToInt64 would turn them into 0.
    if (IsInt64(L, idx) || lua_type(L, idx) == LUA_TNUMBER || lua_type(L, idx) == LUA_TSTRING) return ToInt64(L, idx);
    throw LuaError(std::string("int64 arithmetic on a ") + luaL_typename(L, idx) + " value");
}

void PushInt64Text(lua_State* L, std::int64_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64, value);
    lua_pushstring(L, buf);
}

int Int64ToString(lua_State* L) {
    PushInt64Text(L, ToInt64(L, 1));
    return 1;
}

template <class Op>
int Int64Arith(lua_State* L, Op op) {
    std::int64_t a = CheckInt64Arg(L, 1), b = CheckInt64Arg(L, 2);
    PushInt64(L, op(a, b));
    return 1;
}

// Wrap-around arithmetic, as 64-bit machine integers do.
std::int64_t Wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }

// Unsigned sums wrap where signed overflow is undefined in C++: the largest value plus 1 gives the
// smallest.
int Int64Add(lua_State* L) { return Int64Arith(L, [](std::int64_t a, std::int64_t b) { return Wrap(std::uint64_t(a) + std::uint64_t(b)); }); }
int Int64Sub(lua_State* L) { return Int64Arith(L, [](std::int64_t a, std::int64_t b) { return Wrap(std::uint64_t(a) - std::uint64_t(b)); }); }
int Int64Mul(lua_State* L) { return Int64Arith(L, [](std::int64_t a, std::int64_t b) { return Wrap(std::uint64_t(a) * std::uint64_t(b)); }); }
int Int64Div(lua_State* L) {
    std::int64_t b = CheckInt64Arg(L, 2);
    if (b == 0) throw LuaError("int64 division by zero");
    std::int64_t a = CheckInt64Arg(L, 1);
    // The smallest value divided by -1 does not fit in 64 bits, so it comes back unchanged, as
    // wrapping would give. Other quotients round toward zero: -7 / 2 is -3.
    PushInt64(L, (a == std::numeric_limits<std::int64_t>::min() && b == -1) ? a : a / b);
    return 1;
}
int Int64Mod(lua_State* L) {
    std::int64_t b = CheckInt64Arg(L, 2);
    if (b == 0) throw LuaError("int64 modulo by zero");
    std::int64_t a = CheckInt64Arg(L, 1);
    // Dividing by -1 leaves no remainder, and computing it for the smallest value is undefined.
    // The sign follows the dividend: -7 % 2 is -1, where Lua's own % on numbers gives 1.
    PushInt64(L, b == -1 ? 0 : a % b);
    return 1;
}
int Int64Unm(lua_State* L) {
    PushInt64(L, Wrap(0 - std::uint64_t(ToInt64(L, 1))));
    return 1;
}
int Int64Eq(lua_State* L) {
    // Lua calls __eq only for two operands of the same type, so int64.new(5) == 5 is false without
    // coming here.
    lua_pushboolean(L, ToInt64(L, 1) == ToInt64(L, 2));
    return 1;
}
int Int64Lt(lua_State* L) {
    lua_pushboolean(L, CheckInt64Arg(L, 1) < CheckInt64Arg(L, 2));
    return 1;
}
int Int64Le(lua_State* L) {
    lua_pushboolean(L, CheckInt64Arg(L, 1) <= CheckInt64Arg(L, 2));
    return 1;
}
int Int64Concat(lua_State* L) {
    // Either operand may be the int64. Their texts are pushed in operand order, so lua_concat
    // joins just these two: "id" .. int64.new(7) gives "id7".
    for (int i = 1; i <= 2; ++i) {
        if (IsInt64(L, i)) PushInt64Text(L, ToInt64(L, i));
        else if (lua_isstring(L, i)) lua_pushvalue(L, i);
        else throw LuaError(std::string("attempt to concatenate a ") + luaL_typename(L, i) + " value");
    }
    lua_concat(L, 2);
    return 1;
}
int Int64ToNumber(lua_State* L) {
    lua_pushnumber(L, lua_Number(ToInt64(L, 1)));
    return 1;
}
int Int64New(lua_State* L) {
    // A string keeps digits that a Lua number would lose, as in int64.new("9007199254740993"); no
    // argument or nil gives 0.
    PushInt64(L, lua_isnoneornil(L, 1) ? 0 : CheckInt64Arg(L, 1));
    return 1;
}
int Int64Index(lua_State* L) {
    const char* key = lua_tostring(L, 2);
    if (key && std::strcmp(key, "tonumber") == 0) lua_pushcfunction(L, Guarded<Int64ToNumber>);
    else if (key && std::strcmp(key, "tostring") == 0) lua_pushcfunction(L, Guarded<Int64ToString>);
    else lua_pushnil(L);
    return 1;
}

// Every entry is a Guarded<...> function.
void SetFunctions(lua_State* L, const luaL_Reg* regs) {
    for (; regs->name; ++regs) {
        lua_pushcfunction(L, regs->func);
        lua_setfield(L, -2, regs->name);
    }
}

void PushMathTable(lua_State* L, int which, int fields) {
    lua_createtable(L, 0, fields);
    PushRegistry(L, &kMathMeta[which]);
    if (lua_istable(L, -1)) lua_setmetatable(L, -2);
    else lua_pop(L, 1);
}

void SetNumberField(lua_State* L, const char* name, lua_Number v) {
    lua_pushnumber(L, v);
    lua_setfield(L, -2, name);
}
}  // namespace

// ---- boxes ----

void* UpcastAlongChain(const Box* box, const ClassInfo* target) {
    // Each step converts the address to that of the next base, which may differ under multiple
    // inheritance; a null toBase leaves it unchanged. With C over B over A and target A, the steps
    // of C and B run and that of A does not. The target must be on the chain, or the walk ends
    // with the root's address.
    void* p = box->ptr;
    for (const ClassInfo* c = box->cls; c && c != target; c = c->base) p = c->toBase ? c->toBase(p) : p;
    return p;
}

void ThrowDestroyed(const Box* box) {
    std::string name = box && box->cls ? box->cls->fullName : std::string("VellumEngine.Object");
    throw LuaError("The object of type '" + name + "' has been destroyed but you are still trying to access it.");
}

void PushObject(lua_State* L, VellumEngine::Object* object) {
    if (!object || object->IsDestroyed()) {
        lua_pushnil(L);
        return;
    }
    PushRegistry(L, &kHandleCache);
    lua_rawgeti(L, -1, object->GetInstanceID());
    if (Box* cached = ToBox(L, -1); cached && cached->object == object && !cached->handle.expired()) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);

    LuaVM* vm = LuaVM::From(L);
    const ClassInfo* cls = vm ? vm->ScriptClassOf(object, typeid(*object)) : nullptr;
    void* mem = lua_newuserdata(L, sizeof(Box));
    Box* box = new (mem) Box();
    box->cls = cls;
    box->object = object;
    box->handle = object->weak_from_this();
    box->ptr = object;
    // Scene objects and components belong to the engine; assets made for the scripts
    // (textures, sprites, templates) are kept alive by the scripts that hold them.
    if (!dynamic_cast<VellumEngine::GameObject*>(object) && !dynamic_cast<VellumEngine::Component*>(object))
        box->owner = object->shared_from_this();
    PushInstanceMetatable(L, cls);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, object->GetInstanceID());
    lua_remove(L, -2);
    // The collector sees only the small box: what the object holds natively (a texture's
    // pixels) counts as allocated here, so that dropped textures are collected in time.
    if (box->owner)
        if (size_t bytes = object->nativeBytes(); bytes >= 1024) lua_gc(L, LUA_GCSTEP, int(std::min<size_t>(bytes >> 10, INT32_MAX)));
}

VellumEngine::Object* ToObject(lua_State* L, int idx) { return LiveObject(ToBox(L, idx)); }

// Makes a new userdata on each call, without the cache; BoxEq still finds two for the same address
// equal. With an empty owner, the caller must keep ptr alive for as long as scripts may use the
// box.
void PushPlain(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> owner) {
    void* mem = lua_newuserdata(L, sizeof(Box));
    Box* box = new (mem) Box();
    box->cls = cls;
    box->ptr = ptr;
    box->owner = std::move(owner);
    PushInstanceMetatable(L, cls);
    lua_setmetatable(L, -2);
}

// ---- bytes ----

void PushBytes(lua_State* L, VellumEngine::BytesPtr bytes) {
    if (!bytes) {
        lua_pushnil(L);
        return;
    }
    void* mem = lua_newuserdata(L, sizeof(BytesBox));
    auto* box = new (mem) BytesBox();
    box->bytes = std::move(bytes);
    PushRegistry(L, &kBytesMeta);
    lua_setmetatable(L, -2);
}

void PushBytesCopy(lua_State* L, VellumEngine::BytesView bytes) {
    void* mem = lua_newuserdata(L, sizeof(CopiedBytesBox) + bytes.size);
    auto* box = new (mem) CopiedBytesBox();
    box->size = std::uint32_t(bytes.size);
    if (bytes.size) std::memcpy(box + 1, bytes.data, bytes.size);
    PushRegistry(L, &kCopiedBytesMeta);
    lua_setmetatable(L, -2);
}

bool IsBytesOrString(lua_State* L, int idx) {
    VellumEngine::BytesView ignored;
    return lua_type(L, idx) == LUA_TSTRING || BytesOf(L, idx, ignored);
}

bool ToBytesView(lua_State* L, int idx, VellumEngine::BytesView& view) {
    if (lua_type(L, idx) == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        view = {reinterpret_cast<const std::uint8_t*>(s), n};
        return true;
    }
    return BytesOf(L, idx, view);
}

VellumEngine::BytesPtr ToBytes(lua_State* L, int idx) {
    if (auto* b = UserOfKind<BytesBox>(L, idx, UserKind::Bytes)) return b->bytes;
    VellumEngine::BytesView view;
    if (!ToBytesView(L, idx, view)) return nullptr;
    return std::make_shared<const VellumEngine::Bytes>(view.data, view.data + view.size);
}

// ---- int64 ----

void PushInt64(lua_State* L, std::int64_t value) {
    void* mem = lua_newuserdata(L, sizeof(Int64Box));
    auto* box = new (mem) Int64Box();
    box->value = value;
    PushRegistry(L, &kInt64Meta);
    lua_setmetatable(L, -2);
}

bool IsInt64(lua_State* L, int idx) { return UserOfKind<Int64Box>(L, idx, UserKind::Int64) != nullptr; }

std::int64_t ToInt64(lua_State* L, int idx) {
    if (auto* b = UserOfKind<Int64Box>(L, idx, UserKind::Int64)) return b->value;
    if (lua_type(L, idx) == LUA_TNUMBER) return NumberToInt64(lua_tonumber(L, idx));
    if (lua_type(L, idx) == LUA_TSTRING) {
        const char* s = lua_tostring(L, idx);
        // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a
        // good number. "-42" gives -42; "abc" and "9223372036854775808", one too large, throw.
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(s, &end, 10);
        if (end == s || errno == ERANGE) throw LuaError(std::string("not a 64-bit integer: ") + s);
        return v;
    }
    return 0;
}

// Casting NaN or an out-of-range double is undefined, so NaN gives 0 and the ends saturate. The
// upper test uses 2^63, which a double holds exactly, unlike the largest int64. In range the
// fraction is dropped: -2.9 gives -2.
std::int64_t NumberToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(d);
}

// ---- math values ----

float FieldNumber(lua_State* L, int idx, const char* field, float fallback) {
    idx = AbsIndex(L, idx);
    lua_getfield(L, idx, field);
    // The type test is strict: a missing field or the string "3" gives the fallback.
    float v = lua_type(L, -1) == LUA_TNUMBER ? float(lua_tonumber(L, -1)) : fallback;
    lua_pop(L, 1);
    return v;
}

void PushVector2(lua_State* L, const VellumEngine::Vector2& v) {
    PushMathTable(L, 0, 2);
    SetNumberField(L, "x", v.x), SetNumberField(L, "y", v.y);
}
void PushVector3(lua_State* L, const VellumEngine::Vector3& v) {
    PushMathTable(L, 1, 3);
    SetNumberField(L, "x", v.x), SetNumberField(L, "y", v.y), SetNumberField(L, "z", v.z);
}
void PushVector4(lua_State* L, const VellumEngine::Vector4& v) {
    PushMathTable(L, 2, 4);
    SetNumberField(L, "x", v.x), SetNumberField(L, "y", v.y), SetNumberField(L, "z", v.z), SetNumberField(L, "w", v.w);
}
void PushColor(lua_State* L, const VellumEngine::Color& c) {
    PushMathTable(L, 3, 4);
    SetNumberField(L, "r", c.r), SetNumberField(L, "g", c.g), SetNumberField(L, "b", c.b), SetNumberField(L, "a", c.a);
}
void PushRect(lua_State* L, const VellumEngine::Rect& r) {
    PushMathTable(L, 4, 4);
    SetNumberField(L, "x", r.x), SetNumberField(L, "y", r.y), SetNumberField(L, "width", r.width),
        SetNumberField(L, "height", r.height);
}

void CacheMathMetatables(lua_State* L) {
    PushMathMetatables(L);
    for (int i = 0; i < 5; ++i) {
        lua_pushlightuserdata(L, &kMathMeta[i]);
        lua_getglobal(L, kMathNames[i]);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
        }
        lua_pushvalue(L, -1);
        lua_setfield(L, -4, kMathNames[i]);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pop(L, 1);
}

void PushMathMetatables(lua_State* L) { PushRegistry(L, &kMathMetaByName); }

void PushBoxMetamethods(lua_State* L) {
    static const luaL_Reg methods[] = {{"__gc", Guarded<BoxGc>}, {"__tostring", Guarded<BoxToString>}, {"__eq", Guarded<BoxEq>}, {nullptr, nullptr}};
    SetFunctions(L, methods);
}

// ---- set-up ----

void OpenObjectSupport(lua_State* L) {
    lua_pushlightuserdata(L, &kMathMetaByName);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_pushlightuserdata(L, &kHandleCache);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_pushlightuserdata(L, &kGenericObjectMeta);
    lua_newtable(L);
    PushBoxMetamethods(L);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_pushlightuserdata(L, &kBytesMeta);
    lua_newtable(L);
    static const luaL_Reg bytes[] = {
        {"__gc", Guarded<BytesGc>}, {"__len", Guarded<BytesLen>}, {"__index", Guarded<BytesIndex>}, {"__tostring", Guarded<BytesToString>}, {nullptr, nullptr}};
    SetFunctions(L, bytes);
    lua_rawset(L, LUA_REGISTRYINDEX);

    // The same face without a finaliser: the bytes live inside the userdata.
    lua_pushlightuserdata(L, &kCopiedBytesMeta);
    lua_newtable(L);
    SetFunctions(L, bytes + 1);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_pushlightuserdata(L, &kInt64Meta);
    lua_newtable(L);
    static const luaL_Reg int64[] = {{"__tostring", Guarded<Int64ToString>}, {"__add", Guarded<Int64Add>}, {"__sub", Guarded<Int64Sub>},
                                     {"__mul", Guarded<Int64Mul>},           {"__div", Guarded<Int64Div>}, {"__mod", Guarded<Int64Mod>},
                                     {"__unm", Guarded<Int64Unm>},           {"__eq", Guarded<Int64Eq>},   {"__lt", Guarded<Int64Lt>},
                                     {"__le", Guarded<Int64Le>},             {"__concat", Guarded<Int64Concat>}, {"__index", Guarded<Int64Index>},
                                     {nullptr, nullptr}};
    SetFunctions(L, int64);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    static const luaL_Reg int64Lib[] = {{"new", Guarded<Int64New>}, {"tonumber", Guarded<Int64ToNumber>}, {"tostring", Guarded<Int64ToString>},
                                        {nullptr, nullptr}};
    SetFunctions(L, int64Lib);
    lua_setglobal(L, "int64");
}

}  // namespace QuillLua
