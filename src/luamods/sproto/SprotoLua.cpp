// Script face of the sproto codec. No C++ object with a destructor is alive across a Lua
// call that may raise: buffers are Lua userdata, so an error mid-way leaks nothing.
#include "SprotoLua.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "SprotoSchema.h"
#include "SprotoWire.h"
#include "ZeroPack.h"
#include "luamods/GuardedFunction.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>
}

namespace Sproto {
namespace {

// Counts nested structs with the outermost as 1, so 64 levels pass and the 65th raises. It bounds
// the recursion of both encoding and decoding, and turns a table that contains itself into an
// error instead of a stack overflow.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxEncoded = 16777216;
constexpr int kGlobalSlots = 16;

// Guards the slots and also the shared flag of the schemas, since several Lua states may save,
// load and delete at once.
std::mutex g_slotsMutex;
Schema* g_slots[kGlobalSlots];

// A growing output that lives in a userdata at a fixed stack slot.
struct Output {
    lua_State* L;
    int slot;
    std::uint8_t* data;
    std::size_t size;
    std::size_t cap;
};

// The slot is kept as an absolute index because values are pushed above it later. The userdata
// must stay in that slot: it is what keeps the buffer from being collected.
void Open(Output& o, lua_State* L, std::size_t cap) {
    o.L = L;
    o.data = static_cast<std::uint8_t*>(lua_newuserdata(L, cap));
    o.slot = lua_gettop(L);
    o.size = 0;
    o.cap = cap;
}

// Makes room for extra bytes and may move the buffer, so pointers into o.data are stale after any
// append; callers keep offsets instead. Capacity doubles, or jumps straight to the needed size if
// that is more: from 256, a need of 300 gives 512 and a need of 1000 gives 1000.
void Reserve(Output& o, std::size_t extra) {
    if (o.size + extra <= o.cap) return;
    if (o.size + extra > kMaxEncoded) luaL_error(o.L, "object is too large (>%d)", int(kMaxEncoded));
    std::size_t cap = o.cap * 2;
    if (cap < o.size + extra) cap = o.size + extra;
    auto* grown = static_cast<std::uint8_t*>(lua_newuserdata(o.L, cap));
    std::memcpy(grown, o.data, o.size);
    // Pops the new buffer into the old one's slot, so the stack height is unchanged. The copy has
    // to come first, because the old buffer may be collected once nothing refers to it.
    lua_replace(o.L, o.slot);
    o.data = grown;
    o.cap = cap;
}

void PutU16(std::uint8_t* p, unsigned v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
// Writing by shifts gives little-endian bytes whatever the byte order of the host.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void PutU64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void Append(Output& o, const void* bytes, std::size_t n) {
    Reserve(o, n);
    std::memcpy(o.data + o.size, bytes, n);
    o.size += n;
}
void AppendU32(Output& o, std::uint32_t v) {
    Reserve(o, 4);
    PutU32(o.data + o.size, v);
    o.size += 4;
}
void AppendU64(Output& o, std::uint64_t v) {
    Reserve(o, 8);
    PutU64(o.data + o.size, v);
    o.size += 8;
}
// Starts a u32-length part; EndPart writes its length.
std::size_t BeginPart(Output& o) {
    AppendU32(o, 0);
    return o.size;
}
// start is the offset just behind the length word. A part begun at size 10 has its length at 10 to
// 13 and start 14; with 5 content bytes the size is 19, and 19 - 14 = 5 is stored at 10. Content
// must have its final size by now.
void EndPart(Output& o, std::size_t start) { PutU32(o.data + start - 4, std::uint32_t(o.size - start)); }

const char* TypeName(lua_State* L, int index) { return luaL_typename(L, index); }

// An index above 0 names the array element in the message; callers pass 0 for plain fields and for
// map or keyed entries, which have no position.
[[noreturn]] void FieldError(lua_State* L, const Type* t, const Field& f, lua_Integer index, const char* what, int value) {
    if (index > 0)
        luaL_error(L, "%s.%s[%d] is not %s (Is a %s)", t->name.c_str(), f.name.c_str(), int(index), what, TypeName(L, value));
    else
        luaL_error(L, "%s.%s is not %s (Is a %s)", t->name.c_str(), f.name.c_str(), what, TypeName(L, value));
    std::abort();  // luaL_error does not return
}

// An integer as a script gives it: a number (truncated) or a numeric text; integer(n)
// fields scale and round.
bool ToInteger(lua_State* L, int index, const Field& f, std::int64_t& out) {
    double d;
    const int type = lua_type(L, index);
    if (type == LUA_TNUMBER) {
        d = lua_tonumber(L, index);
    } else {
        int isNumber = 0;
        if (type != LUA_TSTRING || (d = lua_tonumberx(L, index, &isNumber), !isNumber)) return false;
    }
    // With a scale of 100, 1.234 is stored as 123 and reads back as 1.23. Without decimals the
    // fraction is cut toward zero, so -2.7 becomes -2.
    d = f.decimals ? std::round(d * f.scale) : std::trunc(d);
    // Written as a negated range test so that NaN fails too. The upper bound is exclusive because
    // 2^63 is a valid double but does not fit in int64.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    out = std::int64_t(d);
    return true;
}

bool FitsInt32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A string field's value as text, pushed: a string, a number in its Lua form, or what a
// table's __tostring gives. Nothing is pushed (false) for any other value.
bool PushText(lua_State* L, int value) {
    const int type = lua_type(L, value);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        lua_pushvalue(L, value);
        lua_tostring(L, -1);  // converts the copy, not the caller's value
        return true;
    }
    if (luaL_callmeta(L, value, "__tostring")) {
        if (lua_type(L, -1) == LUA_TSTRING) return true;
        lua_pop(L, 1);
    }
    return false;
}

// A string field: its text as a u32-length part.
void AppendText(Output& o, const Type* t, const Field& f, int value, lua_Integer index) {
    lua_State* L = o.L;
    if (!PushText(L, value)) FieldError(L, t, f, index, "a string", value);
    std::size_t n;
    const char* s = lua_tolstring(L, -1, &n);
    if (n > kMaxEncoded) luaL_error(L, "object is too large (>%d)", int(kMaxEncoded));
    AppendU32(o, std::uint32_t(n));
    Append(o, s, n);
    lua_pop(L, 1);
}

void EncodeStruct(Output& o, const Type* t, int table, int depth);

// Integer, double and boolean arrays.
void EncodeScalarArray(Output& o, const Type* t, const Field& f, int array) {
    lua_State* L = o.L;
    const std::size_t widthAt = o.size;
    if (f.type == FieldType::Integer || f.type == FieldType::Double) {
        Reserve(o, 1);
        o.data[o.size++] = 8;
    }
    lua_Integer i = 1;
    bool wide = false;
    for (;; ++i) {
        lua_pushinteger(L, i);
        lua_gettable(L, array);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (f.type == FieldType::Integer) {
            std::int64_t v;
            if (!ToInteger(L, -1, f, v)) FieldError(L, t, f, i, "an integer", -1);
            wide = wide || !FitsInt32(v);
            AppendU64(o, std::uint64_t(v));
        } else if (f.type == FieldType::Double) {
            const double d = lua_tonumber(L, -1);
            std::uint64_t bits;
            std::memcpy(&bits, &d, 8);
            AppendU64(o, bits);
        } else {  // a boolean takes any value by its truth
            const std::uint8_t b = lua_toboolean(L, -1) ? 1 : 0;
            Append(o, &b, 1);
        }
        lua_pop(L, 1);
    }
    if (i == 1 && f.type != FieldType::Boolean) {
        o.size = widthAt;  // the empty array is an empty part
        return;
    }
    if (f.type == FieldType::Integer && !wide) {
        // Every element fits in 4 bytes: narrow them in place.
        const std::size_t count = std::size_t(i - 1);
        std::uint8_t* values = o.data + widthAt + 1;
        for (std::size_t k = 0; k < count; ++k) std::memmove(values + 4 * k, values + 8 * k, 4);
        o.data[widthAt] = 4;
        o.size = widthAt + 1 + 4 * count;
    }
}

void EncodeElement(Output& o, const Type* t, const Field& f, int value, lua_Integer index, int depth) {
    lua_State* L = o.L;
    if (f.type == FieldType::String) {
        AppendText(o, t, f, value, index);
        return;
    }
    if (lua_type(L, value) != LUA_TTABLE) FieldError(L, t, f, index, "a table", value);
    const std::size_t part = BeginPart(o);
    EncodeStruct(o, f.st, value, depth + 1);
    EndPart(o, part);
}

// Calls fn(keyIndex, valueIndex) for each pair of the table, honouring __pairs.
template <class Fn>
void ForEachPair(lua_State* L, int table, Fn&& fn) {
    if (luaL_getmetafield(L, table, "__pairs")) {
        lua_pushvalue(L, table);
        lua_call(L, 1, 3);  // iterator, state, control
        const int iter = lua_gettop(L) - 2;
        for (;;) {
            lua_pushvalue(L, iter);
            lua_pushvalue(L, iter + 1);
            lua_pushvalue(L, iter + 2);
            lua_call(L, 2, 2);
            if (lua_isnil(L, -2)) {
                lua_pop(L, 2);
                break;
            }
            // The returned key becomes the control value for the next iterator call, as in a
            // generic for loop.
            lua_pushvalue(L, -2);
            lua_replace(L, iter + 2);
            fn(lua_gettop(L) - 1, lua_gettop(L));
            lua_pop(L, 2);
        }
        lua_pop(L, 3);
        return;
    }
    lua_pushnil(L);
    while (lua_next(L, table)) {
        fn(lua_gettop(L) - 1, lua_gettop(L));
        // Only the value is popped; lua_next needs the key to find the next pair.
        lua_pop(L, 1);
    }
}

void EncodeArray(Output& o, const Type* t, const Field& f, int array, int depth) {
    lua_State* L = o.L;
    if (lua_type(L, array) != LUA_TTABLE) FieldError(L, t, f, 0, "a table", array);
    if (f.type != FieldType::String && f.type != FieldType::Struct) {
        EncodeScalarArray(o, t, f, array);
        return;
    }
    // Each pair is wrapped in a temporary table named after the element type's first two fields.
    // With fields called key and value, {a = 1} is encoded as the struct {key = "a", value = 1},
    // so it takes the same path as any other struct element.
    if (f.map) {
        ForEachPair(L, array, [&](int key, int value) {
            lua_createtable(L, 0, 2);
            lua_pushvalue(L, key);
            lua_setfield(L, -2, f.st->fields[0].name.c_str());
            lua_pushvalue(L, value);
            lua_setfield(L, -2, f.st->fields[1].name.c_str());
            EncodeElement(o, t, f, lua_gettop(L), 0, depth);
            lua_pop(L, 1);
        });
        return;
    }
    // The table's own keys are not written: decoding rebuilds them from the key field inside each
    // element.
    if (f.key >= 0) {
        ForEachPair(L, array, [&](int, int value) { EncodeElement(o, t, f, value, 0, depth); });
        return;
    }
    // Stops at the first nil, so elements after a hole are not encoded. lua_gettable honours
    // __index, which lets proxy tables work.
    for (lua_Integer i = 1;; ++i) {
        lua_pushinteger(L, i);
        lua_gettable(L, array);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        EncodeElement(o, t, f, lua_gettop(L), i, depth);
        lua_pop(L, 1);
    }
}

// Encodes one non-array value: returns its field word, 0 when it went into a data part.
unsigned EncodeValue(Output& o, const Type* t, const Field& f, int value, int depth) {
    lua_State* L = o.L;
    switch (f.type) {
        case FieldType::Integer: {
            std::int64_t v;
            if (!ToInteger(L, value, f, v)) FieldError(L, t, f, 0, "an integer", value);
            if (v >= 0 && v < 0x7fff) return unsigned(v + 1) * 2;
            if (FitsInt32(v)) {
                AppendU32(o, 4);
                AppendU32(o, std::uint32_t(std::int32_t(v)));
            } else {
                AppendU32(o, 8);
                AppendU64(o, std::uint64_t(v));
            }
            return 0;
        }
        case FieldType::Boolean:  // any value, by its truth
            return lua_toboolean(L, value) ? 4 : 2;
        case FieldType::Double: {
            const double d = lua_tonumber(L, value);
            std::uint64_t bits;
            std::memcpy(&bits, &d, 8);
            AppendU32(o, 8);
            AppendU64(o, bits);
            return 0;
        }
        case FieldType::String:
            AppendText(o, t, f, value, 0);
            return 0;
        case FieldType::Struct: {
            if (lua_type(L, value) != LUA_TTABLE) FieldError(L, t, f, 0, "a table", value);
            const std::size_t part = BeginPart(o);
            EncodeStruct(o, f.st, value, depth + 1);
            EndPart(o, part);
            return 0;
        }
    }
    return 0;
}

// Lays out a struct as a word count, the field words, then the data parts. The number of words is
// unknown until the fields have been visited, so room for the largest header is kept free, data is
// appended behind it and then moved down. Field order matters: the tags have to ascend for the
// gaps to come out right.
void EncodeStruct(Output& o, const Type* t, int table, int depth) {
    lua_State* L = o.L;
    if (depth > kMaxDepth) luaL_error(L, "The table is too deep");
    // Recursion uses stack slots at every level, and Lua guarantees only a limited number to a C
    // function.
    luaL_checkstack(L, 10, "The table is too deep");
    const std::size_t start = o.size;
    const std::size_t headerMax = 2 + 2 * t->maxWords;
    Reserve(o, headerMax);
    o.size += headerMax;
    std::size_t words = 0;
    // Starting at -1 means that tag 0 needs no gap word.
    std::int64_t lastTag = -1;
    for (const Field& f : t->fields) {
        lua_getfield(L, table, f.name.c_str());
        // A nil field writes nothing; the gap before the next present tag records its absence.
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        // Stays 0 for arrays, which marks a field whose content is the next data part.
        unsigned word = 0;
        if (f.array) {
            const std::size_t part = BeginPart(o);
            EncodeArray(o, t, f, lua_gettop(L), depth);
            EndPart(o, part);
        } else {
            word = EncodeValue(o, t, f, lua_gettop(L), depth);
        }
        lua_pop(L, 1);
        // An odd word 2 * skip - 1 skips that many tags. With tags 0 and 3 present, the gap is 2
        // and the word 3. One word covers at most 32768 tags (65535), so a gap of 40000 takes two:
        // 65535 and 14463.
        for (std::int64_t gap = f.tag - lastTag - 1; gap > 0;) {
            const std::int64_t skip = gap < 32768 ? gap : 32768;
            PutU16(o.data + start + 2 + 2 * words++, unsigned(2 * skip - 1));
            gap -= skip;
        }
        PutU16(o.data + start + 2 + 2 * words++, word);
        lastTag = f.tag;
    }
    PutU16(o.data + start, unsigned(words));
    const std::size_t header = 2 + 2 * words;
    // Closes the unused header space. With maxWords 5 and 3 words written, the header is 8 of 12
    // bytes and the data moves down by 4. Parts hold lengths and no positions, so moving them is
    // harmless; the size must shrink here, before the caller's EndPart measures it.
    std::memmove(o.data + start + header, o.data + start + headerMax, o.size - start - headerMax);
    o.size -= headerMax - header;
}

[[noreturn]] void DecodeError(lua_State* L) {
    luaL_error(L, "decode error");
    std::abort();
}

std::size_t DecodeStruct(lua_State* L, const Type* t, const std::uint8_t* data, std::size_t size, int depth);

void PushInteger(lua_State* L, const Field& f, std::int64_t v) {
    // Undoes the scaling of ToInteger; Lua numbers are doubles, so integers are exact up to 2^53.
    lua_pushnumber(L, f.decimals ? double(v) / f.scale : double(v));
}

// Pushes one struct decoded from a part, as a new table.
void PushStruct(lua_State* L, const Type* st, const std::uint8_t* data, std::size_t size, int depth) {
    lua_newtable(L);
    DecodeStruct(L, st, data, size, depth + 1);
}

// Leaves one new table on the stack for DecodeStruct to store. An array has to come as a data
// part, so a value held in the field word is an error.
void DecodeArray(lua_State* L, const Field& f, const StructReader::Item& item, int depth) {
    if (!item.inData) DecodeError(L);
    const std::uint8_t* p = item.data;
    const std::size_t n = item.size;
    lua_newtable(L);
    const int array = lua_gettop(L);
    switch (f.type) {
        case FieldType::Integer:
        case FieldType::Double: {
            // An empty part has no width byte to read.
            if (n == 0) return;
            const std::size_t width = p[0];
            // Testing the width first also keeps a zero out of the modulo. A part of 13 bytes with
            // width 4 has (13 - 1) / 4 = 3 elements.
            if ((width != 4 && width != 8) || (f.type == FieldType::Double && width != 8) || (n - 1) % width) DecodeError(L);
            const std::size_t count = (n - 1) / width;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* v = p + 1 + i * width;
                if (f.type == FieldType::Double) {
                    const std::uint64_t bits = ReadU64(v);
                    double d;
                    std::memcpy(&d, &bits, 8);
                    lua_pushnumber(L, d);
                } else {
                    // Going through int32 restores the sign of narrowed values: 0xffffffff becomes
                    // -1.
                    PushInteger(L, f, width == 4 ? std::int64_t(std::int32_t(ReadU32(v))) : std::int64_t(ReadU64(v)));
                }
                lua_rawseti(L, array, int(i + 1));
            }
            return;
        }
        case FieldType::Boolean:
            for (std::size_t i = 0; i < n; ++i) {
                lua_pushboolean(L, p[i] != 0);
                lua_rawseti(L, array, int(i + 1));
            }
            return;
        case FieldType::String:
        case FieldType::Struct: break;
    }
    std::size_t offset = 0;
    int index = 1;
    while (offset < n) {
        if (n - offset < 4) DecodeError(L);
        const std::uint32_t len = ReadU32(p + offset);
        // Comparing by subtraction cannot wrap, since the test above ensures that at least 4 bytes
        // are left.
        if (n - offset - 4 < len) DecodeError(L);
        const std::uint8_t* element = p + offset + 4;
        offset += 4 + std::size_t(len);
        if (f.type == FieldType::String) {
            lua_pushlstring(L, reinterpret_cast<const char*>(element), len);
            lua_rawseti(L, array, index++);
            continue;
        }
        PushStruct(L, f.st, element, len, depth);
        // Turns the two-field struct back into table[key] = value. rawset takes key and value off
        // the stack, and the pop removes the struct. A repeated key overwrites the earlier entry,
        // and an absent value stores nil, leaving no entry.
        if (f.map) {
            lua_getfield(L, -1, f.st->fields[0].name.c_str());
            if (lua_isnil(L, -1)) DecodeError(L);
            lua_getfield(L, -2, f.st->fields[1].name.c_str());
            lua_rawset(L, array);
            lua_pop(L, 1);
        } else if (f.key >= 0) {
            lua_getfield(L, -1, f.st->fields[std::size_t(f.key)].name.c_str());
            if (lua_isnil(L, -1)) DecodeError(L);
            // Puts the key beneath the struct, the order rawset expects. The element keeps its key
            // field as well.
            lua_insert(L, -2);
            lua_rawset(L, array);
        } else {
            lua_rawseti(L, array, index++);
        }
    }
}

void DecodeValue(lua_State* L, const Field& f, const StructReader::Item& item, int depth) {
    switch (f.type) {
        case FieldType::Integer: {
            std::int64_t v;
            if (!StructReader::IntegerOf(item, v)) DecodeError(L);
            PushInteger(L, f, v);
            return;
        }
        case FieldType::Boolean:
            // Booleans live in the field word only, so a data part here is malformed.
            if (item.inData) DecodeError(L);
            lua_pushboolean(L, item.value != 0);
            return;
        case FieldType::Double: {
            if (!item.inData || item.size != 8) DecodeError(L);
            const std::uint64_t bits = ReadU64(item.data);
            double d;
            std::memcpy(&d, &bits, 8);
            lua_pushnumber(L, d);
            return;
        }
        case FieldType::String:
            if (!item.inData) DecodeError(L);
            lua_pushlstring(L, reinterpret_cast<const char*>(item.data), item.size);
            return;
        case FieldType::Struct:
            if (!item.inData) DecodeError(L);
            PushStruct(L, f.st, item.data, item.size, depth);
            return;
    }
}

// Fills the table on top of the stack; returns the bytes the struct used.
std::size_t DecodeStruct(lua_State* L, const Type* t, const std::uint8_t* data, std::size_t size, int depth) {
    if (depth > kMaxDepth) DecodeError(L);
    // Done before the table index is used for nested values, as each level adds its own slots.
    luaL_checkstack(L, 8, "decode error");
    const int table = lua_gettop(L);
    StructReader reader;
    if (!reader.Open(data, size)) DecodeError(L);
    StructReader::Item item;
    int r;
    while ((r = reader.Next(item)) > 0) {
        const Field* f = t->FindTag(item.tag);
        if (!f) continue;  // a field of a newer schema
        if (f->array) DecodeArray(L, *f, item, depth);
        else DecodeValue(L, *f, item, depth);
        lua_setfield(L, table, f->name.c_str());
    }
    if (r < 0) DecodeError(L);
    return reader.Used();
}

// Bytes given as a string, or as a pointer and a size; returns the next argument index.
int CheckBytes(lua_State* L, int index, const std::uint8_t*& data, std::size_t& size) {
    if (lua_type(L, index) == LUA_TLIGHTUSERDATA || lua_type(L, index) == LUA_TUSERDATA) {
        data = static_cast<const std::uint8_t*>(lua_touserdata(L, index));
        const lua_Integer n = luaL_checkinteger(L, index + 1);
        luaL_argcheck(L, n >= 0 && (data || n == 0), index + 1, "invalid size");
        size = std::size_t(n);
        return index + 2;
    }
    data = reinterpret_cast<const std::uint8_t*>(luaL_checklstring(L, index, &size));
    return index + 1;
}

Schema* CheckSchema(lua_State* L, int index) {
    luaL_checktype(L, index, LUA_TLIGHTUSERDATA);
    auto* sp = static_cast<Schema*>(lua_touserdata(L, index));
    luaL_argcheck(L, sp != nullptr, index, "Need a sproto object");
    return sp;
}

// Unlike CheckSchema this lets a null pointer through, which stands for the empty message of a
// "response nil" protocol. Encode and Decode handle it themselves.
const Type* CheckType(lua_State* L, int index) {
    luaL_checktype(L, index, LUA_TLIGHTUSERDATA);
    return static_cast<const Type*>(lua_touserdata(L, index));
}

void PushType(lua_State* L, const Type* t) {
    if (t) lua_pushlightuserdata(L, const_cast<Type*>(t));
    else lua_pushnil(L);
}

// Ownership passes to the script: a light userdata is not collected, so the schema lives until
// deleteproto is called. A schema that does not parse returns no value instead of raising.
int NewProto(lua_State* L) {
    const std::uint8_t* data;
    std::size_t size;
    CheckBytes(L, 1, data, size);
    Schema* sp = Schema::Parse(data, size).release();
    if (!sp) return 0;
    lua_pushlightuserdata(L, sp);
    return 1;
}

int DeleteProto(lua_State* L) {
    // The argument is checked before the lock is taken, as a Lua error could otherwise leave the
    // function with the mutex held.
    Schema* sp = CheckSchema(L, 1);
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    if (!sp->shared) delete sp;  // a shared schema outlives the VMs that use it
    return 0;
}

int DumpProto(lua_State* L) {
    const Schema* sp = CheckSchema(L, 1);
    const std::string text = sp->Dump();
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
    return 0;
}

int QueryType(lua_State* L) {
    const Schema* sp = CheckSchema(L, 1);
    std::size_t n;
    const char* name = luaL_checklstring(L, 2, &n);
    const Type* t = sp->FindType(std::string_view(name, n));
    if (!t) return 0;
    PushType(L, t);
    return 1;
}

// Returns the encoded struct as a string. A null type accepts only nil and gives the empty string.
int Encode(lua_State* L) {
    const Type* t = CheckType(L, 1);
    if (!t) {
        luaL_argcheck(L, lua_isnoneornil(L, 2), 2, "nil expected for a NULL type");
        lua_pushliteral(L, "");
        return 1;
    }
    luaL_checktype(L, 2, LUA_TTABLE);
    // Drops surplus arguments, so the type is at 1, the table at 2 and the buffer at 3.
    lua_settop(L, 2);
    Output o;
    Open(o, L, 256);
    EncodeStruct(o, t, 2, 1);
    lua_pushlstring(L, reinterpret_cast<const char*>(o.data), o.size);
    return 1;
}

// Returns the filled table and the number of bytes used. Given a table after the bytes, it fills
// that one, and fields absent from the data keep their old values there.
int Decode(lua_State* L) {
    const Type* t = CheckType(L, 1);
    if (!t) return 0;
    const std::uint8_t* data;
    std::size_t size;
    const int next = CheckBytes(L, 2, data, size);
    if (lua_istable(L, next)) {
        // Either way the target table ends up on top, where DecodeStruct looks for it, and the
        // source bytes stay on the stack below.
        lua_settop(L, next);
    } else {
        lua_settop(L, next - 1);
        lua_newtable(L);
    }
    const std::size_t used = DecodeStruct(L, t, data, size, 1);
    lua_pushinteger(L, lua_Integer(used));
    return 2;
}

int Pack(lua_State* L) {
    const std::uint8_t* data;
    std::size_t size;
    CheckBytes(L, 1, data, size);
    // Sized for the worst case, since the packed length is known only after packing.
    auto* out = static_cast<std::uint8_t*>(lua_newuserdata(L, ZeroPack::PackBound(size)));
    const std::size_t n = ZeroPack::Pack(data, size, out);
    lua_pushlstring(L, reinterpret_cast<const char*>(out), n);
    return 1;
}

int Unpack(lua_State* L) {
    const std::uint8_t* data;
    std::size_t size;
    CheckBytes(L, 1, data, size);
    // A first pass validates the stream and gives the exact size, so the buffer can be allocated
    // before anything is written.
    const std::int64_t n = ZeroPack::UnpackedSize(data, size);
    if (n < 0) return luaL_error(L, "Invalid unpack stream");
    auto* out = static_cast<std::uint8_t*>(lua_newuserdata(L, std::size_t(n)));
    ZeroPack::Unpack(data, size, out);
    lua_pushlstring(L, reinterpret_cast<const char*>(out), std::size_t(n));
    return 1;
}

// Looks a protocol up by tag or by name and returns the other of the two, then the request and
// response types. Only a real number counts as a tag; the text "12" is looked up as a name.
int ProtocolOf(lua_State* L) {
    const Schema* sp = CheckSchema(L, 1);
    const Protocol* p;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        p = sp->FindProtocol(std::int64_t(lua_tointeger(L, 2)));
        if (!p) return 0;
        lua_pushlstring(L, p->name.data(), p->name.size());
    } else {
        std::size_t n;
        const char* name = luaL_checklstring(L, 2, &n);
        p = sp->FindProtocol(std::string_view(name, n));
        if (!p) return 0;
        lua_pushinteger(L, p->tag);
    }
    PushType(L, p->request);
    // Three cases: a type, a null pointer and nil. The null pointer can be passed to encode like
    // any type, while nil would fail its argument check.
    if (p->response) PushType(L, p->response);
    else if (p->confirm) lua_pushlightuserdata(L, nullptr);  // "response nil": an empty answer is due
    else lua_pushnil(L);
    return 3;
}

int CheckSlot(lua_State* L, int index) {
    // A missing index means slot 0; valid slots are 0 to 15.
    const int slot = int(luaL_optinteger(L, index, 0));
    if (slot < 0 || slot >= kGlobalSlots) luaL_error(L, "Invalid global slot index %d", slot);
    return slot;
}

// Publishes a schema to the other Lua states. The shared flag stops deleteproto from freeing it,
// and a schema replaced in its slot stays alive for states that already loaded it.
int SaveProto(lua_State* L) {
    Schema* sp = CheckSchema(L, 1);
    const int slot = CheckSlot(L, 2);
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    sp->shared = true;
    g_slots[slot] = sp;
    return 0;
}

int LoadProto(lua_State* L) {
    const int slot = CheckSlot(L, 1);
    Schema* sp;
    {
        std::lock_guard<std::mutex> lock(g_slotsMutex);
        sp = g_slots[slot];
    }
    if (!sp) return luaL_error(L, "nil sproto at index %d", slot);
    lua_pushlightuserdata(L, sp);
    return 1;
}

// Pushes exactly one value. For a struct array it is just the type name, which Default stores
// under __array; a single struct gives {__type = name}. Nested fields are not expanded, so a type
// that contains itself ends here.
void PushDefault(lua_State* L, const Field& f) {
    switch (f.type) {
        case FieldType::Integer: lua_pushnumber(L, 0); return;
        case FieldType::Double: lua_pushnumber(L, 0.0); return;
        case FieldType::Boolean: lua_pushboolean(L, 0); return;
        case FieldType::String: lua_pushliteral(L, ""); return;
        case FieldType::Struct:
            if (f.array) {
                lua_pushlstring(L, f.st->name.data(), f.st->name.size());
                return;
            }
            lua_createtable(L, 0, 1);
            lua_pushlstring(L, f.st->name.data(), f.st->name.size());
            lua_setfield(L, -2, "__type");
            return;
    }
}

int Default(lua_State* L) {
    const Type* t = CheckType(L, 1);
    if (!t) return 0;
    lua_createtable(L, 0, int(t->fields.size()));
    for (const Field& f : t->fields) {
        // Array fields are wrapped to tell them from plain ones: an integer array gives {__array =
        // 0}, an integer field gives 0.
        if (f.array) {
            lua_createtable(L, 0, 1);
            PushDefault(L, f);
            lua_setfield(L, -2, "__array");
        } else {
            PushDefault(L, f);
        }
        lua_setfield(L, -2, f.name.c_str());
    }
    return 1;
}

const luaL_Reg kFunctions[] = {
    {"newproto", LuaModules::Guarded<NewProto>},
    {"deleteproto", LuaModules::Guarded<DeleteProto>},
    {"dumpproto", LuaModules::Guarded<DumpProto>},
    {"querytype", LuaModules::Guarded<QueryType>},
    {"encode", LuaModules::Guarded<Encode>},
    {"decode", LuaModules::Guarded<Decode>},
    {"pack", LuaModules::Guarded<Pack>},
    {"unpack", LuaModules::Guarded<Unpack>},
    {"protocol", LuaModules::Guarded<ProtocolOf>},
    {"saveproto", LuaModules::Guarded<SaveProto>},
    {"loadproto", LuaModules::Guarded<LoadProto>},
    {"default", LuaModules::Guarded<Default>},
    {nullptr, nullptr},
};

}  // namespace
}  // namespace Sproto

extern "C" int luaopen_sproto_core(lua_State* L) {
    lua_newtable(L);
    // With a null name luaL_register fills the table on top of the stack and creates no global.
    luaL_register(L, nullptr, Sproto::kFunctions);
    return 1;
}
