// Script face of the protobuf environment. Handles are light userdata, as the wrapper
// expects; the environment is freed by the __gc of the object _gc gives. No C++ object
// with a destructor is alive across a Lua call that may raise.
#include "PbcLua.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PbcEnv.h"
#include "PbcReader.h"
#include "PbcWire.h"
#include "PbcWriter.h"
#include "luamods/GuardedFunction.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>
}

namespace Pbc {
namespace {

// WriterMessage refuses to open a sub-message under a writer whose depth has reached this; root
// writers start at 0.
constexpr int kMaxWriterDepth = 1000;
// Registry name of the metatable that marks an environment's owner object. EnvGc and CheckGc
// identify the userdata by it.
const char* const kGcMeta = "protobuf.c.gc";

// The fields point into the environment's message types, so a pattern must not be used after its
// environment is freed. Their order is the order of values in PatternPack and PatternUnpack.
struct Pattern {
    const Env* env = nullptr;
    const Message* type = nullptr;
    std::vector<const Field*> fields;
};

// Root readers and writers made by scripts; sub-readers and sub-writers belong to their root.
// A root given to the environment (_add_rmessage) stays valid until the environment goes.
struct RootReader {
    std::unique_ptr<Reader> reader;
    bool kept = false;
};

// The environment and what scripts gave it to keep (_add_rmessage, _add_pattern).
struct EnvHandle {
    Env env;
    bool collected = false;  // a _gc object owns it
    std::vector<std::unique_ptr<RootReader>> readers;
    std::vector<std::unique_ptr<Pattern>> patterns;
};

// Checks the Lua type and null, no more: the caller must pass a handle from _env_new whose
// environment is still alive.
EnvHandle* CheckEnv(lua_State* L, int index) {
    luaL_checktype(L, index, LUA_TLIGHTUSERDATA);
    auto* env = static_cast<EnvHandle*>(lua_touserdata(L, index));
    luaL_argcheck(L, env != nullptr, index, "Need a pbc env");
    return env;
}

template <class T>
T* CheckHandle(lua_State* L, int index) {
    // The template type is the caller's word, as a light userdata carries no type. A writer handle
    // given where a pattern is expected would be read as a pattern.
    luaL_checktype(L, index, LUA_TLIGHTUSERDATA);
    auto* p = static_cast<T*>(lua_touserdata(L, index));
    luaL_argcheck(L, p != nullptr, index, "null handle");
    return p;
}

// Bytes given as a string, or as a pointer and a length; returns the next argument index.
int CheckBytes(lua_State* L, int index, const std::uint8_t*& data, std::size_t& size) {
    // The pointer form takes two arguments, so what follows the bytes starts one index later than
    // in the string form. A null pointer is accepted with length 0 only.
    if (lua_type(L, index) == LUA_TLIGHTUSERDATA) {
        data = static_cast<const std::uint8_t*>(lua_touserdata(L, index));
        const lua_Integer n = luaL_checkinteger(L, index + 1);
        luaL_argcheck(L, n >= 0 && (data || n == 0), index + 1, "invalid length");
        size = std::size_t(n);
        return index + 2;
    }
    // The bytes belong to the Lua string and last as long as it stays reachable, here through the
    // argument slot.
    data = reinterpret_cast<const std::uint8_t*>(luaL_checklstring(L, index, &size));
    return index + 1;
}

std::string_view CheckView(lua_State* L, int index) {
    // The view points into the Lua string without copying, so the argument must stay on the stack
    // while the view is in use.
    std::size_t n;
    const char* s = luaL_checklstring(L, index, &n);
    return std::string_view(s, n);
}

// ---- environment

int EnvNew(lua_State* L) {
    // Lua does not manage this pointer. The environment is freed only when the script passes it to
    // _gc and the object that gives is collected.
    lua_pushlightuserdata(L, new EnvHandle());
    return 1;
}

int EnvGc(lua_State* L) {
    auto** slot = static_cast<EnvHandle**>(luaL_checkudata(L, 1, kGcMeta));
    // Deletes the environment along with the readers and patterns added to it. Clearing the slot
    // makes a later CheckGc fail cleanly and a second run harmless.
    delete *slot;
    *slot = nullptr;
    return 0;
}

int Gc(lua_State* L) {
    EnvHandle* env = CheckEnv(L, 1);
    // A second owner would free the environment twice.
    if (env->collected) return luaL_error(L, "the environment already has its collector");
    env->collected = true;
    auto** slot = static_cast<EnvHandle**>(lua_newuserdata(L, sizeof(EnvHandle*)));
    *slot = env;
    luaL_getmetatable(L, kGcMeta);
    lua_setmetatable(L, -2);
    return 1;
}

// Takes the owner object from _gc, not the light handle. Functions that hand objects over for
// keeping use it, so the environment they add to has an owner that will free them.
EnvHandle* CheckGc(lua_State* L, int index) {
    auto** slot = static_cast<EnvHandle**>(luaL_checkudata(L, index, kGcMeta));
    luaL_argcheck(L, *slot != nullptr, index, "environment already freed");
    return *slot;
}

int EnvRegister(lua_State* L) {
    EnvHandle* env = CheckEnv(L, 1);
    const std::uint8_t* data;
    std::size_t size;
    CheckBytes(L, 2, data, size);
    // The raised message is fixed; the particular reason, such as a missing dependency, is kept in
    // the environment for _last_error.
    if (!env->env.Register(data, size)) return luaL_error(L, "register fail");
    return 0;
}

int LastError(lua_State* L) {
    EnvHandle* env = CheckEnv(L, 1);
    // The text is empty when the last registration succeeded, since Register clears it then.
    lua_pushlstring(L, env->env.LastError().data(), env->env.LastError().size());
    return 1;
}

int EnvType(lua_State* L) {
    EnvHandle* env = CheckEnv(L, 1);
    const std::string_view name = CheckView(L, 2);
    const Message* m = env->env.FindMessage(name);
    // Without a field name the answer is a boolean: whether the name is a known message or enum.
    if (lua_isnoneornil(L, 3)) {
        lua_pushboolean(L, m != nullptr || env->env.FindEnum(name) != nullptr);
        return 1;
    }
    // With a field name the answer is a type code, 0 when the message or the field is unknown.
    // Enum and message fields add their type's name: a repeated message field gives 6 + 128 = 134
    // and the name.
    const Field* f = m ? m->Find(CheckView(L, 3)) : nullptr;
    if (!f) {
        lua_pushinteger(L, 0);
        return 1;
    }
    lua_pushinteger(L, f->Code());
    if (f->type == kEnum || f->type == kMessage) {
        lua_pushlstring(L, f->typeName.data(), f->typeName.size());
        return 2;
    }
    return 1;
}

int EnvEnumId(lua_State* L) {
    EnvHandle* env = CheckEnv(L, 1);
    const EnumType* e = env->env.FindEnum(CheckView(L, 2));
    std::int32_t id;
    // An unknown enum or name returns no value at all, which a script sees as nil.
    if (!e || !e->IdOf(CheckView(L, 3), id)) return 0;
    lua_pushinteger(L, id);
    return 1;
}

// ---- values

// The value of an absent field: its declared default, or zero, "" or the first enum value.
WireValue DefaultOf(const Env& env, const Field& f, std::string_view& text) {
    WireValue v;
    // Cleared first, so that fields other than string and bytes yield an empty text. For those two
    // the view points into the field's own default and lives as long as the environment.
    text = std::string_view();
    const char* d = f.defaultText.c_str();
    switch (f.type) {
        case kString: case kBytesType: text = f.defaultText; break;
        case kDouble: case kFloat: v.real = f.hasDefault ? std::strtod(d, nullptr) : 0; break;
        case kBool: v.integer = f.defaultText == "true"; break;
        case kEnum: {
            const EnumType* e = env.FindEnum(f.typeName);
            std::int32_t id = 0;
            // A declared default whose name the enum does not have falls back to the first
            // declared value, as does a field with no default.
            if (e && f.hasDefault && e->IdOf(f.defaultText, id)) v.integer = id;
            else if (e && !e->values.empty()) v.integer = e->values[0].second;
            break;
        }
        // Needs the unsigned parser: strtoll would stop at 2^63 - 1. The text 18446744073709551615
        // becomes the bits of -1, which UnsignedNumber turns back into a large positive number.
        case kUInt64: case kFixed64: v.integer = f.hasDefault ? std::int64_t(std::strtoull(d, nullptr, 10)) : 0; break;
        default: v.integer = f.hasDefault ? std::strtoll(d, nullptr, 10) : 0; break;
    }
    return v;
}

void PushEnumName(lua_State* L, const Env& env, const Field& f, std::int64_t id) {
    const EnumType* e = env.FindEnum(f.typeName);
    const std::string* name = e ? e->NameOf(std::int32_t(id)) : nullptr;
    if (name) lua_pushlstring(L, name->data(), name->size());
    else lua_pushinteger(L, lua_Integer(id));  // a value this schema does not know
}

void PushInt64String(lua_State* L, std::int64_t v) {
    // Eight bytes, lowest first on any host: 258 gives 02 01 and six zero bytes. All 64 bits
    // survive this way, where a Lua number is exact only up to 2^53. Int64Of reads the same form.
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = char(std::uint64_t(v) >> (8 * i));
    lua_pushlstring(L, b, 8);
}

double UnsignedNumber(const Field& f, std::int64_t v) {
    // The 32-bit types keep just their low half: -1 becomes 4294967295 for uint32. For the 64-bit
    // types the same bits become about 1.8e19, rounded to a double.
    return f.type == kUInt32 || f.type == kFixed32 ? double(std::uint32_t(v)) : double(std::uint64_t(v));
}

// The value as a script receives it from _decode, by the field's type code.
void PushDecoded(lua_State* L, const Env& env, const Field& f, const WireValue& v, int callback) {
    // The repeated flag is masked off because one element is pushed at a time: 129 is treated as
    // 1. The break-free cases each leave exactly one value on the stack, which the caller stores.
    switch (f.Code() & ~kRepeatedCode) {
        case kCodeInt32: lua_pushinteger(L, lua_Integer(v.integer)); return;
        case kCodeReal: lua_pushnumber(L, v.real); return;
        case kCodeBool: lua_pushboolean(L, v.integer != 0); return;
        case kCodeEnum: PushEnumName(L, env, f, v.integer); return;
        case kCodeString:
        case kCodeBytes: lua_pushlstring(L, reinterpret_cast<const char*>(v.data), v.size); return;
        case kCodeMessage:
            // A nested message is not decoded here. The script's callback gets the type name and
            // the raw bytes, and its single result becomes the field's value; it may raise an
            // error, which leaves Decode at once.
            lua_pushvalue(L, callback);
            lua_pushlstring(L, f.typeName.data(), f.typeName.size());
            lua_pushlstring(L, reinterpret_cast<const char*>(v.data), v.size);
            lua_call(L, 2, 1);
            return;
        case kCodeFixed64: PushInt64String(L, v.integer); return;
        // The pointer value itself carries the 32 bits; it is no address and must not be followed.
        case kCodeFixed32: lua_pushlightuserdata(L, reinterpret_cast<void*>(std::uintptr_t(std::uint32_t(v.integer)))); return;
        // As a double this is exact only up to 2^53, unlike the fixed64 case, which keeps all bits
        // in a string.
        case kCodeInt64: lua_pushnumber(L, double(v.integer)); return;
        case kCodeUInt: lua_pushnumber(L, UnsignedNumber(f, v.integer)); return;
        default: lua_pushnil(L); return;
    }
}

// Why a decode stopped, for _last_error.
void DecodeFailed(Env& env, const Message& m, const Field* f, std::uint32_t number, std::size_t offset) {
    std::string text = "decode error: ";
    if (f) text += "field '" + f->name + "' of " + m.name + " is damaged or of the wrong wire type";
    else if (number) text += "unknown field " + std::to_string(number) + " of " + m.name + " is damaged";
    else text += "bad field key in " + m.name;
    env.SetLastError(text + " at offset " + std::to_string(offset));
}

// Fills the table raw: its metatable (a lazy message's, say) is not consulted.
int Decode(lua_State* L) {
    EnvHandle* env = CheckEnv(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    luaL_checktype(L, 3, LUA_TTABLE);
    const std::string_view typeName = CheckView(L, 4);
    const Message* m = env->env.FindMessage(typeName);
    const std::uint8_t* data;
    std::size_t size;
    CheckBytes(L, 5, data, size);
    if (!m) {
        env->env.SetLastError("decode error: unknown message type " + std::string(typeName));
        lua_pushboolean(L, 0);
        return 1;
    }
    luaL_checkstack(L, 8, nullptr);
    WireReader r(data, size);
    while (!r.AtEnd()) {
        const std::size_t start = r.Offset();
        std::uint32_t number = 0;
        int wt;
        if (!r.Key(number, wt)) {
            DecodeFailed(env->env, *m, nullptr, 0, start);
            lua_pushboolean(L, 0);
            return 1;
        }
        const Field* f = m->FindNumber(number);
        bool ok;
        if (!f) {
            ok = r.Skip(wt, number);
        } else if (f->Repeated()) {
            lua_pushlstring(L, f->name.data(), f->name.size());
            lua_rawget(L, 3);
            if (!lua_istable(L, -1)) {
                lua_pop(L, 1);
                lua_newtable(L);
                lua_pushlstring(L, f->name.data(), f->name.size());
                lua_pushvalue(L, -2);
                lua_rawset(L, 3);
            }
            const int array = lua_gettop(L);
            ok = ForEachFieldValue(r, wt, *f, [&](const WireValue& v) {
                PushDecoded(L, env->env, *f, v, 2);
                lua_rawseti(L, array, int(lua_objlen(L, array) + 1));
            });
            lua_pop(L, 1);
        } else {
            ok = ForEachFieldValue(r, wt, *f, [&](const WireValue& v) {
                lua_pushlstring(L, f->name.data(), f->name.size());
                PushDecoded(L, env->env, *f, v, 2);
                lua_rawset(L, 3);
            });
        }
        if (!ok) {
            DecodeFailed(env->env, *m, f, number, start);
            lua_pushboolean(L, 0);
            return 1;
        }
    }
    lua_pushboolean(L, 1);
    return 1;
}

// ---- readers

int ReaderNew(lua_State* L) {
    EnvHandle* env = CheckEnv(L, 1);
    const Message* m = env->env.FindMessage(CheckView(L, 2));
    const std::uint8_t* data;
    std::size_t size;
    // The argument checks may raise an error, so they come before the reader is created and
    // nothing has to be freed.
    CheckBytes(L, 3, data, size);
    if (!m) return 0;
    // No reader comes back for data that Create refuses; the script then receives no value, the
    // same as for an unknown type.
    Reader* r = Reader::Create(env->env, m, data, size).release();
    if (!r) return 0;
    lua_pushlightuserdata(L, new RootReader{std::unique_ptr<Reader>(r)});
    return 1;
}

// Readers reach scripts as RootReader (made by _rmessage_new) or as a sub-reader, tagged by
// the low bit so that only roots can be deleted.
Reader* ReaderOf(lua_State* L, int index) {
    luaL_checktype(L, index, LUA_TLIGHTUSERDATA);
    const auto bits = reinterpret_cast<std::uintptr_t>(lua_touserdata(L, index));
    luaL_argcheck(L, bits != 0, index, "null reader");
    // Sub-reader handles have the low bit set, which works because these objects never sit at odd
    // addresses. The bit must be cleared before the pointer is used.
    if (bits & 1) return reinterpret_cast<Reader*>(bits & ~std::uintptr_t(1));
    return reinterpret_cast<RootReader*>(bits)->reader.get();
}

int ReaderDelete(lua_State* L) {
    luaL_checktype(L, 1, LUA_TLIGHTUSERDATA);
    const auto bits = reinterpret_cast<std::uintptr_t>(lua_touserdata(L, 1));
    if (!bits || (bits & 1)) return 0;
    auto* root = reinterpret_cast<RootReader*>(bits);
    if (!root->kept) delete root;  // a kept root is freed with its environment
    return 0;
}

// The environment keeps the reader to its end; the handle stays usable and is returned.
int AddReader(lua_State* L) {
    EnvHandle* env = CheckGc(L, 1);
    luaL_checktype(L, 2, LUA_TLIGHTUSERDATA);
    const auto bits = reinterpret_cast<std::uintptr_t>(lua_touserdata(L, 2));
    luaL_argcheck(L, bits && !(bits & 1), 2, "Need a root reader");
    auto* root = reinterpret_cast<RootReader*>(bits);
    if (!root->kept) {
        root->kept = true;
        env->readers.emplace_back(root);
    }
    lua_pushvalue(L, 2);
    return 1;
}

// Looks up field k and the value at index i (or the default): false when k is no field.
bool ReadField(lua_State* L, Reader*& r, const Field*& f, WireValue& v, std::string_view& text, bool& present) {
    r = ReaderOf(L, 1);
    f = r->type()->Find(CheckView(L, 2));
    if (!f) return false;
    // The index counts from 0, unlike Lua's own arrays, and matters for repeated fields only.
    const lua_Integer i = luaL_optinteger(L, 3, 0);
    const auto& values = r->Values(*f);
    present = f->Repeated() ? (i >= 0 && std::size_t(i) < values.size()) : !values.empty();
    if (present) {
        // A singular field takes the last value received. For a repeated field with three values,
        // indexes 0 to 2 are present, and 3 falls through to the default.
        v = f->Repeated() ? values[std::size_t(i)] : values.back();
        text = std::string_view(reinterpret_cast<const char*>(v.data), v.size);
    } else {
        v = DefaultOf(r->env(), *f, text);
    }
    return true;
}

template <class Push>
int ReaderGet(lua_State* L, Push&& push) {
    Reader* r;
    const Field* f;
    WireValue v;
    std::string_view text;
    bool present;
    // An unknown field name returns nothing. Otherwise push must leave exactly one value on the
    // stack, since 1 is reported to Lua.
    if (!ReadField(L, r, f, v, text, present)) return 0;
    push(*r, *f, v, text, present);
    return 1;
}

int ReaderInteger(lua_State* L) {
    return ReaderGet(L, [&](Reader&, const Field&, const WireValue& v, std::string_view, bool) {
        // Keeps the low 32 bits as a signed number: 4294967295 comes out as -1.
        lua_pushinteger(L, lua_Integer(std::int32_t(v.integer)));
    });
}
int ReaderInt32(lua_State* L) {
    return ReaderGet(L, [&](Reader&, const Field&, const WireValue& v, std::string_view, bool) {
        // The number travels as the pointer value, in the form that WriterInt32 accepts.
        lua_pushlightuserdata(L, reinterpret_cast<void*>(std::uintptr_t(std::uint32_t(v.integer))));
    });
}
int ReaderInt64(lua_State* L) {
    return ReaderGet(L, [&](Reader&, const Field&, const WireValue& v, std::string_view, bool) { PushInt64String(L, v.integer); });
}
int ReaderInt52(lua_State* L) {
    // A plain Lua number, exact up to 2^53; ReaderInt64 is the form that keeps every bit.
    return ReaderGet(L, [&](Reader&, const Field&, const WireValue& v, std::string_view, bool) { lua_pushnumber(L, double(v.integer)); });
}
int ReaderUInt52(lua_State* L) {
    return ReaderGet(L, [&](Reader&, const Field& f, const WireValue& v, std::string_view, bool) {
        lua_pushnumber(L, UnsignedNumber(f, v.integer));
    });
}
int ReaderReal(lua_State* L) {
    return ReaderGet(L, [&](Reader&, const Field& f, const WireValue& v, std::string_view, bool) {
        // Double and float fields hold their value in real, the others in integer, so the field's
        // type decides which member is read.
        lua_pushnumber(L, f.type == kDouble || f.type == kFloat ? v.real : double(v.integer));
    });
}
int ReaderString(lua_State* L) {
    return ReaderGet(L, [&](Reader& r, const Field& f, const WireValue& v, std::string_view text, bool) {
        // An enum gives its name, or its number when the schema has no name for it. Strings, bytes
        // and messages give their raw content.
        if (f.type == kEnum) PushEnumName(L, r.env(), f, v.integer);
        else lua_pushlstring(L, text.data(), text.size());
    });
}
int ReaderMessage(lua_State* L) {
    Reader* r = ReaderOf(L, 1);
    const Field* f = r->type()->Find(CheckView(L, 2));
    if (!f || f->type != kMessage) return 0;
    const lua_Integer i = luaL_optinteger(L, 3, 0);
    // A negative index becomes the largest size_t, which lies beyond any list.
    Reader* sub = r->Sub(*f, i < 0 ? SIZE_MAX : std::size_t(i));
    if (!sub) return 0;
    // Tagged as a sub-reader: its root owns it, so the handle lasts no longer than the root, and
    // _rmessage_delete ignores it.
    lua_pushlightuserdata(L, reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(sub) | 1));
    return 1;
}
int ReaderSize(lua_State* L) {
    Reader* r = ReaderOf(L, 1);
    const Field* f = r->type()->Find(CheckView(L, 2));
    // An unknown field counts 0, the same as a field with no values.
    lua_pushinteger(L, f ? lua_Integer(r->Values(*f).size()) : 0);
    return 1;
}

// ---- writers

int WriterNew(lua_State* L) {
    EnvHandle* env = CheckEnv(L, 1);
    const Message* m = env->env.FindMessage(CheckView(L, 2));
    if (!m) return 0;
    // Depth 0 marks a root, the only kind that WriterDelete frees. The script must delete it, as
    // Lua does not manage the pointer.
    lua_pushlightuserdata(L, new Writer(env->env, m, 0));
    return 1;
}

int WriterDelete(lua_State* L) {
    Writer* w = CheckHandle<Writer>(L, 1);
    if (w->depth() == 0) delete w;  // sub-writers belong to their root
    return 0;
}

// Writer and field of arguments 1 and 2; null field when the type has no such field.
const Field* WriterField(lua_State* L, Writer*& w) {
    // The setters below leave an unknown field unwritten without an error, but they still check
    // the value argument, so a wrong type raises either way.
    w = CheckHandle<Writer>(L, 1);
    return w->type()->Find(CheckView(L, 2));
}

// Callers pass the same number in both forms, and the field's type picks one, so a setter need not
// match the field: an integer given to a double field is still written as a real.
void AddNumber(Writer* w, const Field& f, std::int64_t integer, double real) {
    if (f.type == kDouble || f.type == kFloat) w->AddReal(f, real);
    else w->AddInteger(f, integer);
}

// A number as a 64-bit field value: past 2^63 it is taken as unsigned; beyond both ranges
// it saturates (NaN gives 0), so that no conversion is undefined.
std::int64_t ToInt64(double d) {
    if (d != d) return 0;
    if (d < -9223372036854775808.0) return INT64_MIN;
    // Both bounds are powers of two, exact as doubles, so the strict comparisons admit only what
    // the casts can hold. 2^63 itself takes the next branch and keeps its bit pattern, which is
    // INT64_MIN when read as signed.
    if (d < 9223372036854775808.0) return std::int64_t(d);
    if (d < 18446744073709551616.0) return std::int64_t(std::uint64_t(d));
    return -1;  // all ones: the largest unsigned value
}

int WriterInteger(lua_State* L) {
    Writer* w;
    const Field* f = WriterField(L, w);
    const double d = luaL_checknumber(L, 3);
    if (!f) return 0;
    // Wraps to 32 bits before widening: 4294967295 becomes -1 and 4294967297 becomes 1.
    const std::int64_t v = std::int32_t(std::uint32_t(ToInt64(d)));  // int32, sign-extended
    AddNumber(w, *f, v, double(v));
    return 0;
}

int WriterReal(lua_State* L) {
    Writer* w;
    const Field* f = WriterField(L, w);
    const double d = luaL_checknumber(L, 3);
    // A real field gets d with its fraction; an integer field gets it cut toward zero, so 2.7 is
    // written as 2.
    if (f) AddNumber(w, *f, ToInt64(d), d);
    return 0;
}

int WriterInt52(lua_State* L) {
    Writer* w;
    const Field* f = WriterField(L, w);
    const double d = luaL_checknumber(L, 3);
    if (f) AddNumber(w, *f, ToInt64(std::trunc(d)), d);
    return 0;
}

int WriterUInt52(lua_State* L) {
    Writer* w;
    const Field* f = WriterField(L, w);
    const double d = luaL_checknumber(L, 3);
    // Checked before the field is used, so a negative value raises even when the field is unknown.
    // -0.5 is refused too, although it would be cut to 0.
    if (d < 0) return luaL_error(L, "negative number : %f passed to unsigned field", d);
    if (f) AddNumber(w, *f, ToInt64(std::trunc(d)), d);
    return 0;
}

int WriterInt32(lua_State* L) {
    Writer* w;
    const Field* f = WriterField(L, w);
    if (lua_type(L, 3) != LUA_TLIGHTUSERDATA) return luaL_error(L, "Need a lightuserdata for int32");
    // The low 32 bits of the pointer value are the number, as ReaderInt32 hands it out.
    const auto v = std::uint32_t(reinterpret_cast<std::uintptr_t>(lua_touserdata(L, 3)));
    if (f) AddNumber(w, *f, v, double(v));
    return 0;
}

bool Int64Of(lua_State* L, int index, std::int64_t& out) {
    // Tests for a real string, because lua_tolstring would also turn a number into text. Other
    // types return false, and the caller raises its own message.
    if (lua_type(L, index) == LUA_TSTRING) {
        std::size_t n;
        const char* s = lua_tolstring(L, index, &n);
        if (n != 8) luaL_error(L, "Need an 8 length string for int64");
        std::uint64_t v = 0;
        // Goes from the last byte to the first, since the lowest byte comes first: 02 01 and six
        // zeros give 258.
        for (int i = 7; i >= 0; --i) v = v << 8 | std::uint8_t(s[i]);
        out = std::int64_t(v);
        return true;
    }
    if (lua_type(L, index) == LUA_TLIGHTUSERDATA) {
        out = std::int64_t(reinterpret_cast<std::uintptr_t>(lua_touserdata(L, index)));
        return true;
    }
    return false;
}

int WriterInt64(lua_State* L) {
    Writer* w;
    const Field* f = WriterField(L, w);
    std::int64_t v;
    if (!Int64Of(L, 3, v)) return luaL_error(L, "Need an int64 type");
    if (f) AddNumber(w, *f, v, double(v));
    return 0;
}

int WriterString(lua_State* L) {
    Writer* w;
    const Field* f = WriterField(L, w);
    std::size_t n;
    const char* s = luaL_checklstring(L, 3, &n);
    if (!f) return 0;
    // A message field takes the bytes of a message that is already serialized; they are added as
    // they are, without parsing.
    if (f->type == kString || f->type == kBytesType || f->type == kMessage) {
        w->AddBytes(*f, s, n);
        return 0;
    }
    const EnumType* e = f->type == kEnum ? w->env().FindEnum(f->typeName) : nullptr;
    std::int32_t id = 0;
    // Reached for an enum name the schema lacks, and for numeric and bool fields, where e is null.
    if (!e || !e->IdOf(std::string_view(s, n), id)) return luaL_error(L, "Write string error : %s", s);
    w->AddInteger(*f, id);
    return 0;
}

int WriterMessage(lua_State* L) {
    Writer* w;
    const Field* f = WriterField(L, w);
    if (!f || f->type != kMessage) return 0;
    if (w->depth() >= kMaxWriterDepth) return luaL_error(L, "message nesting too deep (>%d)", kMaxWriterDepth);
    // The sub-writer belongs to its parent, so the handle is valid only while the root lives. It
    // carries no tag as sub-readers do; WriterDelete tells it apart by its depth.
    Writer* sub = w->AddMessage(*f);
    if (!sub) return 0;
    lua_pushlightuserdata(L, sub);
    return 1;
}

int WriterBuffer(lua_State* L) {
    const std::string& out = CheckHandle<Writer>(L, 1)->Serialize();
    // The pointer leads into a string held outside Lua, so the script must use it before the
    // writer is deleted, changed or serialized again. WriterBufferString copies the bytes instead.
    lua_pushlightuserdata(L, const_cast<char*>(out.data()));
    lua_pushinteger(L, lua_Integer(out.size()));
    return 2;
}

int WriterBufferString(lua_State* L) {
    const std::string& out = CheckHandle<Writer>(L, 1)->Serialize();
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// ---- patterns: a type and a list of its fields, packed from and unpacked to Lua values

int PatternNew(lua_State* L) {
    EnvHandle* env = CheckEnv(L, 1);
    const char* type = luaL_checkstring(L, 2);
    const char* format = luaL_checkstring(L, 3);
    // For the format "@id %d name %s" the pattern gets the fields id and name, in that order. An
    // unknown type leaves pattern null, which skips the loop and ends in the common error.
    const Message* m = env->env.FindMessage(type);
    auto* pattern = m ? new Pattern{&env->env, m, {}} : nullptr;
    // "@"-prefixed or plain field names, each followed by one %-conversion.
    const char* p = format;
    while (pattern && *p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        if (*p == '@') ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '%') ++p;
        const Field* f = m->Find(std::string_view(start, std::size_t(p - start)));
        while (*p == ' ') ++p;
        // strchr also finds the terminating zero, so a format that ends in "%" needs the separate
        // test of p[1]. The letter is checked but not stored: the kinds come with each pack or
        // unpack call.
        if (!f || *p != '%' || !std::strchr("dDFsa", p[1]) || !p[1]) {
            delete pattern;
            pattern = nullptr;
            break;
        }
        p += 2;
        pattern->fields.push_back(f);
    }
    // A format that names no field is refused as well. Deleting null does nothing, so one path
    // serves both cases.
    if (!pattern || pattern->fields.empty()) {
        delete pattern;
        return luaL_error(L, "create patten %s (%s) failed", type, format);
    }
    lua_pushlightuserdata(L, pattern);
    return 1;
}

int PatternDelete(lua_State* L) {
    // For patterns the script still owns. One passed to _add_pattern is freed with the environment
    // and must not be deleted here.
    delete CheckHandle<Pattern>(L, 1);
    return 0;
}

int AddPattern(lua_State* L) {
    EnvHandle* env = CheckGc(L, 1);
    // The environment takes ownership, while the script goes on using the same handle. Adding a
    // pattern twice would free it twice.
    env->patterns.emplace_back(CheckHandle<Pattern>(L, 2));
    return 0;
}

int PatternSize(lua_State* L) {
    std::size_t n;
    luaL_checklstring(L, 1, &n);
    // Sixteen bytes for each kind letter: "ir" gives 32.
    lua_pushinteger(L, lua_Integer(n * 16));
    return 1;
}

void PackValue(lua_State* L, Writer* w, const Field& f, char kind, int index) {
    // The kind letter fixes which Lua value is expected, and the field's type decides how it is
    // written. luaL_error does not return, so nothing after it in a case runs.
    switch (kind) {
        case 'i': AddNumber(w, f, std::int32_t(std::uint32_t(ToInt64(luaL_checknumber(L, index)))), luaL_checknumber(L, index)); return;
        case 'r': AddNumber(w, f, ToInt64(luaL_checknumber(L, index)), luaL_checknumber(L, index)); return;
        case 'b': w->AddInteger(f, lua_toboolean(L, index)); return;
        case 'd': AddNumber(w, f, ToInt64(std::trunc(luaL_checknumber(L, index))), luaL_checknumber(L, index)); return;
        case 'u': {
            const double d = luaL_checknumber(L, index);
            if (d < 0) luaL_error(L, "negative number : %f passed to unsigned field", d);
            AddNumber(w, f, ToInt64(std::trunc(d)), d);
            return;
        }
        case 'x': {
            std::int64_t v;
            if (!Int64Of(L, index, v)) luaL_error(L, "Need an int64 type");
            w->AddInteger(f, v);
            return;
        }
        case 'p':
            if (lua_type(L, index) != LUA_TLIGHTUSERDATA) luaL_error(L, "Need a lightuserdata for int32");
            w->AddInteger(f, std::uint32_t(reinterpret_cast<std::uintptr_t>(lua_touserdata(L, index))));
            return;
        case 'm':
            if (lua_istable(L, index)) {  // {ptr, len}
                // index must be absolute, because these pushes move the top of the stack; both
                // calls in PatternPack pass such an index.
                lua_rawgeti(L, index, 1);
                lua_rawgeti(L, index, 2);
                const char* p = static_cast<const char*>(lua_touserdata(L, -2));
                const lua_Integer n = luaL_checkinteger(L, -1);
                if (!p || n < 0) luaL_error(L, "Need a {pointer, length} message");
                w->AddBytes(f, p, std::size_t(n));
                lua_pop(L, 2);
                return;
            }
            // A message that is not a table must be a string of serialized bytes, which the next
            // case adds as it is.
            [[fallthrough]];
        case 's': {
            std::size_t n;
            const char* s = luaL_checklstring(L, index, &n);
            if (f.type == kEnum) {
                const EnumType* e = w->env().FindEnum(f.typeName);
                std::int32_t id = 0;
                if (!e || !e->IdOf(std::string_view(s, n), id)) luaL_error(L, "Write string error : %s", s);
                w->AddInteger(f, id);
            } else {
                w->AddBytes(f, s, n);
            }
            return;
        }
        default: luaL_error(L, "Invalid pattern type %c", kind);
    }
}

// A native object kept in a collected userdata for the span of one call, so that a script
// error half-way frees it.
template <class T>
T* Scoped(lua_State* L, T* object, const char* meta) {
    auto** slot = static_cast<T**>(lua_newuserdata(L, sizeof(T*)));
    *slot = object;
    // The metatable is attached after the slot is filled, so the collector cannot read a pointer
    // that was never set.
    luaL_getmetatable(L, meta);
    lua_setmetatable(L, -2);
    return object;
}

template <class T>
int FreeScoped(lua_State* L) {
    // No type check is needed, as this runs as the __gc of the two scoped metatables, whose
    // userdata come from Scoped.
    auto** slot = static_cast<T**>(lua_touserdata(L, 1));
    delete *slot;
    *slot = nullptr;
    return 0;
}

// Each native type needs its own metatable, because the __gc deletes through that type.
const char* const kScopedWriter = "protobuf.c.scoped_writer";
const char* const kScopedReader = "protobuf.c.scoped_reader";

int PatternPack(lua_State* L) {
    auto* pattern = CheckHandle<Pattern>(L, 1);
    std::size_t n;
    const char* kinds = luaL_checklstring(L, 2, &n);
    luaL_checkinteger(L, 3);
    // Kinds and fields are walked with one index, so their counts must match. Letter i describes
    // field i and the argument at 4 + i.
    if (n != pattern->fields.size()) return luaL_error(L, "Invalid pattern format %s", kinds);
    const int first = 4;
    // The userdata stays on the stack until the call ends, which keeps the writer alive through
    // the loop. It is freed at a later collection, not on return.
    Writer* w = Scoped(L, new Writer(*pattern->env, pattern->type, 0), kScopedWriter);
    for (std::size_t i = 0; i < n; ++i) {
        const Field& f = *pattern->fields[i];
        const int index = first + int(i);
        const char kind = kinds[i];
        // An uppercase letter means a table holding the elements of a repeated field: 'I' with {3,
        // 4} adds 3 and then 4, each as kind 'i'.
        if (kind >= 'A' && kind <= 'Z') {
            luaL_checktype(L, index, LUA_TTABLE);
            const int count = int(lua_objlen(L, index));
            for (int k = 1; k <= count; ++k) {
                lua_rawgeti(L, index, k);
                // The element was just pushed, so the top of the stack is its absolute index.
                PackValue(L, w, f, char(kind - 'A' + 'a'), lua_gettop(L));
                lua_pop(L, 1);
            }
        } else {
            PackValue(L, w, f, kind, index);
        }
    }
    const std::string& out = w->Serialize();
    // Copies the bytes into Lua, so the result does not depend on the writer, which the collector
    // frees later.
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

void PushPatternValue(lua_State* L, Reader& r, const Field& f, char kind, const WireValue& v, std::string_view text) {
    // Uses the same letters as PackValue, so a kinds string that packed values can unpack them.
    // One form differs: 'm' gives back a string, never a {pointer, length} table.
    switch (kind) {
        case 'i': lua_pushinteger(L, lua_Integer(std::int32_t(v.integer))); return;
        case 'r': lua_pushnumber(L, f.type == kDouble || f.type == kFloat ? v.real : double(v.integer)); return;
        case 'b': lua_pushboolean(L, v.integer != 0); return;
        case 'd': lua_pushnumber(L, double(v.integer)); return;
        case 'u': lua_pushnumber(L, UnsignedNumber(f, v.integer)); return;
        case 'x': PushInt64String(L, v.integer); return;
        case 'p': lua_pushlightuserdata(L, reinterpret_cast<void*>(std::uintptr_t(std::uint32_t(v.integer)))); return;
        case 's':
            if (f.type == kEnum) PushEnumName(L, r.env(), f, v.integer);
            else lua_pushlstring(L, text.data(), text.size());
            return;
        case 'm': lua_pushlstring(L, text.data(), text.size()); return;
        default: luaL_error(L, "Invalid pattern type %c", kind);
    }
}

int PatternUnpack(lua_State* L) {
    auto* pattern = CheckHandle<Pattern>(L, 1);
    std::size_t n;
    const char* kinds = luaL_checklstring(L, 2, &n);
    luaL_checkinteger(L, 3);
    const std::uint8_t* data;
    std::size_t size;
    CheckBytes(L, 4, data, size);
    if (n != pattern->fields.size()) return luaL_error(L, "Invalid pattern format %s", kinds);
    Reader* r = Reader::Create(*pattern->env, pattern->type, data, size).release();
    if (!r) return 0;
    Scoped(L, r, kScopedReader);
    luaL_checkstack(L, int(n) + 4, nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        const Field& f = *pattern->fields[i];
        const auto& values = r->Values(f);
        const char kind = kinds[i];
        if (kind >= 'A' && kind <= 'Z') {
            lua_createtable(L, int(values.size()), 0);
            for (std::size_t k = 0; k < values.size(); ++k) {
                if (kind == 'M') {
                    // {pointer, length} into the caller's data, ready for another unpack
                    lua_createtable(L, 2, 0);
                    lua_pushlightuserdata(L, const_cast<std::uint8_t*>(data + r->OffsetOf(values[k])));
                    lua_rawseti(L, -2, 1);
                    lua_pushinteger(L, lua_Integer(values[k].size));
                    lua_rawseti(L, -2, 2);
                    lua_rawseti(L, -2, int(k + 1));
                    continue;
                }
                PushPatternValue(L, *r, f, char(kind - 'A' + 'a'), values[k],
                                 std::string_view(reinterpret_cast<const char*>(values[k].data), values[k].size));
                lua_rawseti(L, -2, int(k + 1));
            }
        } else if (!values.empty()) {
            PushPatternValue(L, *r, f, kind, values.back(),
                             std::string_view(reinterpret_cast<const char*>(values.back().data), values.back().size));
        } else {
            std::string_view text;
            const WireValue v = DefaultOf(*pattern->env, f, text);
            PushPatternValue(L, *r, f, kind, v, text);
        }
    }
    return int(n);
}

// The names that protobuf.lua calls. luaL_register reads up to the pair of nulls, which must stay
// last.
const luaL_Reg kFunctions[] = {
    {"_env_new", LuaModules::Guarded<EnvNew>},
    {"_env_register", LuaModules::Guarded<EnvRegister>},
    {"_env_type", LuaModules::Guarded<EnvType>},
    {"_env_enum_id", LuaModules::Guarded<EnvEnumId>},
    {"_last_error", LuaModules::Guarded<LastError>},
    {"_gc", LuaModules::Guarded<Gc>},
    {"_add_rmessage", LuaModules::Guarded<AddReader>},
    {"_add_pattern", LuaModules::Guarded<AddPattern>},
    {"_decode", LuaModules::Guarded<Decode>},
    {"_rmessage_new", LuaModules::Guarded<ReaderNew>},
    {"_rmessage_delete", LuaModules::Guarded<ReaderDelete>},
    {"_rmessage_integer", LuaModules::Guarded<ReaderInteger>},
    {"_rmessage_int32", LuaModules::Guarded<ReaderInt32>},
    {"_rmessage_int64", LuaModules::Guarded<ReaderInt64>},
    {"_rmessage_int52", LuaModules::Guarded<ReaderInt52>},
    {"_rmessage_uint52", LuaModules::Guarded<ReaderUInt52>},
    {"_rmessage_real", LuaModules::Guarded<ReaderReal>},
    {"_rmessage_string", LuaModules::Guarded<ReaderString>},
    {"_rmessage_message", LuaModules::Guarded<ReaderMessage>},
    {"_rmessage_size", LuaModules::Guarded<ReaderSize>},
    {"_wmessage_new", LuaModules::Guarded<WriterNew>},
    {"_wmessage_delete", LuaModules::Guarded<WriterDelete>},
    {"_wmessage_integer", LuaModules::Guarded<WriterInteger>},
    {"_wmessage_real", LuaModules::Guarded<WriterReal>},
    {"_wmessage_string", LuaModules::Guarded<WriterString>},
    {"_wmessage_message", LuaModules::Guarded<WriterMessage>},
    {"_wmessage_int32", LuaModules::Guarded<WriterInt32>},
    {"_wmessage_int64", LuaModules::Guarded<WriterInt64>},
    {"_wmessage_int52", LuaModules::Guarded<WriterInt52>},
    {"_wmessage_uint52", LuaModules::Guarded<WriterUInt52>},
    {"_wmessage_buffer", LuaModules::Guarded<WriterBuffer>},
    {"_wmessage_buffer_string", LuaModules::Guarded<WriterBufferString>},
    {"_pattern_new", LuaModules::Guarded<PatternNew>},
    {"_pattern_delete", LuaModules::Guarded<PatternDelete>},
    {"_pattern_size", LuaModules::Guarded<PatternSize>},
    {"_pattern_pack", LuaModules::Guarded<PatternPack>},
    {"_pattern_unpack", LuaModules::Guarded<PatternUnpack>},
    {nullptr, nullptr},
};

}  // namespace
}  // namespace Pbc

extern "C" int luaopen_protobuf_c(lua_State* L) {
    using namespace Pbc;
    // The three metatables must exist before any function of the module runs. Gc and Scoped fetch
    // them by name, and without them the userdata would have no __gc and the native objects would
    // never be freed.
    luaL_newmetatable(L, kGcMeta);
    lua_pushcfunction(L, EnvGc);
    lua_setfield(L, -2, "__gc");
    luaL_newmetatable(L, kScopedWriter);
    lua_pushcfunction(L, FreeScoped<Writer>);
    lua_setfield(L, -2, "__gc");
    luaL_newmetatable(L, kScopedReader);
    lua_pushcfunction(L, FreeScoped<Reader>);
    lua_setfield(L, -2, "__gc");
    // Only the stack references go; the registry keeps the metatables.
    lua_pop(L, 3);
    // As the library has always registered itself: package.loaded["protobuf.c"] and the
    // global protobuf.c, which protobuf.lua's module table then shares.
    luaL_register(L, "protobuf.c", kFunctions);
    // luaL_register has left the module table on the stack, and it becomes the result of require.
    return 1;
}
