#pragma once
#include <cstdint>
#include <memory>

#include "engine/Bytes.h"
#include "engine/Math.h"
#include "lua/ClassInfo.h"
#include "lua/LuaVM.h"

namespace VellumEngine {
class Object;
}

namespace QuillLua {

// Native values that cross as userdata or as the base script's tables.

// The tagged userdata at idx if it is of the given kind, else null. Only a full userdata
// long enough for the tag is read (a light userdata, such as the raw pointers and 64-bit
// values other libraries hand out, has no length), and only a valid seal vouches for it.
// Inlined into every bound method's argument check, where an out-of-line call would cost
// as much as the check.
[[gnu::always_inline]] inline UserTag* ToTagged(lua_State* L, int idx) {
    void* p = lua_touserdata(L, idx);  // null for anything but a userdata
    if (!p || lua_objlen(L, idx) < sizeof(UserTag)) return nullptr;
    auto* t = static_cast<UserTag*>(p);
    return t->seal == UserSeal(t) ? t : nullptr;
}
template <class T>
[[gnu::always_inline]] inline T* UserOfKind(lua_State* L, int idx, UserKind kind) {
    UserTag* t = ToTagged(L, idx);
    return t && t->kind == kind ? reinterpret_cast<T*>(t) : nullptr;
}
// The box at idx, or null.
inline Box* ToBox(lua_State* L, int idx) { return UserOfKind<Box>(L, idx, UserKind::Box); }
// Pushes an engine object as a weak handle (nil for null); the same object always gives
// the same userdata while it is alive.
void PushObject(lua_State* L, VellumEngine::Object* object);
// The live engine object at idx, or null (nil, a destroyed object, or not an engine object).
VellumEngine::Object* ToObject(lua_State* L, int idx);
// Pushes a plain object owned by the collector together with the caller.
void PushPlain(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> owner);
// The box's object as a pointer of class target (which the box's class must derive from).
void* UpcastAlongChain(const Box* box, const ClassInfo* target);
inline void* UpcastTo(const Box* box, const ClassInfo* target) {
    return box->cls == target ? box->ptr : UpcastAlongChain(box, target);
}
[[noreturn]] void ThrowDestroyed(const Box* box);

// A byte sequence for the scripts: a Bytes object (#b, b[i], b:str(), b:len()).
// PushBytes shares the buffer (the object keeps it, and lets it go in its finaliser);
// PushBytesCopy copies the bytes into the object itself, which then needs no finaliser:
// the form for many small bodies, whose memory the collector takes back at no extra cost.
void PushBytes(lua_State* L, VellumEngine::BytesPtr bytes);
void PushBytesCopy(lua_State* L, VellumEngine::BytesView bytes);
bool IsBytesOrString(lua_State* L, int idx);
// A Bytes object or a Lua string as bytes; null for anything else.
VellumEngine::BytesPtr ToBytes(lua_State* L, int idx);
// The same, borrowed: valid while the value stays on the stack. False for anything else.
bool ToBytesView(lua_State* L, int idx, VellumEngine::BytesView& view);

void PushInt64(lua_State* L, std::int64_t value);
bool IsInt64(lua_State* L, int idx);
// A number (truncated), an int64 value, or a decimal string.
std::int64_t ToInt64(lua_State* L, int idx);
// A number's fraction dropped, clamped to the 64-bit range (NaN gives 0).
std::int64_t NumberToInt64(double value);

// Math values: tables with the base script's metatables (plain tables before it runs).
void PushVector2(lua_State* L, const VellumEngine::Vector2& v);
void PushVector3(lua_State* L, const VellumEngine::Vector3& v);
void PushVector4(lua_State* L, const VellumEngine::Vector4& v);
void PushColor(lua_State* L, const VellumEngine::Color& c);
void PushRect(lua_State* L, const VellumEngine::Rect& r);
float FieldNumber(lua_State* L, int idx, const char* field, float fallback = 0);
// Looks the math classes up in the base script's globals.
void CacheMathMetatables(lua_State* L);
// Pushes the table of the math classes' metatables by name ("Vector3" ...), which
// CacheMathMetatables fills: empty before the base script ran.
void PushMathMetatables(lua_State* L);
// __gc, __tostring and __eq of script objects, set into the table on top.
void PushBoxMetamethods(lua_State* L);

// Installs the metatables of Bytes, int64 and engine handles into a new VM.
void OpenObjectSupport(lua_State* L);

}  // namespace QuillLua
