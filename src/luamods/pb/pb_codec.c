/* Lua tables to protobuf bytes and back. Errors are raised with luaL_error after the
 * state's bookkeeping is undone; hooks run under lua_pcall so that their errors pass
 * through the same door. Nothing here owns memory that a raised error could leak. */
#include <ctype.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pb_state.h"

typedef struct Ctx {
    lua_State* L;
    pb_LuaState* S;
    int sidx;
    int depth;
    const char* base; /* decoding: offsets in errors count from here */
    pb_Buffer* b;     /* encoding */
    int names;        /* stack index of the state's table of field-name arrays */
    int arg;          /* pack: the argument being encoded, whose errors are argument errors */
    int top_hook;     /* decoding: 0 when the outermost message's own hook is not run */
} Ctx;

#if defined(__GNUC__)
#define PB_NORETURN __attribute__((noreturn))
#else
#define PB_NORETURN
#endif

/* Every error leaves through here: the caller's entry in the state's count is undone. */
static void ctx_error(Ctx* c, const char* fmt, ...) PB_NORETURN;
static void ctx_error(Ctx* c, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    lua_pushvfstring(c->L, fmt, ap);
    va_end(ap);
    c->S->inuse--;
    if (c->b == &c->S->scratch) c->S->scratch_busy = 0;
    if (c->arg) luaL_argerror(c->L, c->arg, lua_tostring(c->L, -1));
    lua_error(c->L);
    abort(); /* lua_error does not return */
}

/* Raises the error object on top (a hook's, unchanged) after the same bookkeeping. */
static void ctx_rethrow(Ctx* c) PB_NORETURN;
static void ctx_rethrow(Ctx* c) {
    c->S->inuse--;
    if (c->b == &c->S->scratch) c->S->scratch_busy = 0;
    lua_error(c->L);
    abort();
}

static void ctx_nomem(Ctx* c) { ctx_error(c, "out of memory"); }

static void env_get(lua_State* L, int sidx, int slot) {
    lua_getfenv(L, sidx);
    lua_rawgeti(L, -1, slot);
    lua_remove(L, -2);
}

/* Calls the hook of `t` in `slot` with the value on top, which the result replaces
 * unless it is nil. */
static void run_hook(Ctx* c, const pb_Type* t, int slot) {
    lua_State* L = c->L;
    env_get(L, c->sidx, slot);
    lua_pushlightuserdata(L, (void*)t);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, -2);
    if (lua_pcall(L, 1, 1, 0) != 0) ctx_rethrow(c);
    if (lua_isnil(L, -1)) lua_pop(L, 1);
    else lua_replace(L, -2);
}

/* Pushes the array of t's field names as Lua strings, in field order, made on first use
 * together with the type's address index (the strings stay alive in the state). */
static int push_names(Ctx* c, const pb_Type* t) {
    lua_State* L = c->L;
    size_t i;
    const void** addresses;
    lua_pushlightuserdata(L, (void*)t);
    lua_rawget(L, c->names);
    if (lua_istable(L, -1)) return lua_gettop(L);
    lua_pop(L, 1);
    lua_createtable(L, (int)t->nfields, 0);
    for (i = 0; i < t->nfields; ++i) {
        lua_pushlstring(L, t->fields[i]->name, t->fields[i]->namelen);
        lua_rawseti(L, -2, (int)i + 1);
    }
    lua_pushlightuserdata(L, (void*)t);
    lua_pushvalue(L, -2);
    lua_rawset(L, c->names);
    if (t->nfields && (addresses = (const void**)malloc(t->nfields * sizeof(void*))) != NULL) {
        int all = 1;
        for (i = 0; i < t->nfields; ++i) { /* rawgeti and topointer raise nothing */
            lua_rawgeti(L, -1, (int)i + 1);
            all &= (addresses[i] = lua_topointer(L, -1)) != NULL; /* a Lua without string identities: no index */
            lua_pop(L, 1);
        }
        if (all) pb_type_setaddresses((pb_Type*)t, addresses);
        free(addresses);
    }
    return lua_gettop(L);
}

static void push_fieldname(Ctx* c, const pb_Field* f, int names) { lua_rawgeti(c->L, names, f->index + 1); }

static void push_namesroot(lua_State* L, int sidx) { env_get(L, sidx, PB_ENV_NAMES); }

/* ---- values of 64 bits ---- */

void pb_pushint64(lua_State* L, const pb_LuaState* S, uint64_t v, int is_unsigned) {
    int64_t s = (int64_t)v;
    char text[32];
    if (S->int64_mode == PB_INT64_NUMBER || (is_unsigned ? v <= 0xFFFFFFFFu : (s >= INT32_MIN && s <= (int64_t)0xFFFFFFFFu))) {
        lua_pushnumber(L, is_unsigned && S->int64_mode != PB_INT64_NUMBER ? (double)v : (double)s);
        return;
    }
    if (S->int64_mode == PB_INT64_STRING) {
        if (is_unsigned) snprintf(text, sizeof text, "#%llu", (unsigned long long)v);
        else snprintf(text, sizeof text, "#%lld", (long long)s);
    } else if (is_unsigned || s >= 0) {
        snprintf(text, sizeof text, "#0x%llX", (unsigned long long)v);
    } else {
        snprintf(text, sizeof text, "#-0x%llX", (unsigned long long)(0u - v));
    }
    lua_pushstring(L, text);
}

static int parse_int64(const char* p, size_t n, uint64_t* out) {
    const char* end = p + n;
    int neg = 0, digits = 0;
    uint64_t v = 0;
    if (p < end && *p == '#') ++p;
    if (p < end && *p == '-') neg = 1, ++p;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2; p < end; ++p, ++digits) {
            int d = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10 : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10 : -1;
            if (d < 0 || v >> 60) return 0;
            v = v << 4 | (uint64_t)d;
        }
    } else {
        for (; p < end; ++p, ++digits) {
            if (*p < '0' || *p > '9' || v > (UINT64_MAX - (uint64_t)(*p - '0')) / 10) return 0;
            v = v * 10 + (uint64_t)(*p - '0');
        }
    }
    if (!digits) return 0;
    *out = neg ? 0u - v : v;
    return 1;
}

/* Numbers are truncated toward zero; those no 64-bit integer holds are refused. */
static int number_to_int64(double d, uint64_t* out) {
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        *out = (uint64_t)(int64_t)d;
        return 1;
    }
    if (d >= 0 && d < 18446744073709551616.0) {
        *out = (uint64_t)d;
        return 1;
    }
    return 0;
}

int pb_toint64(lua_State* L, int idx, uint64_t* out) {
    size_t n;
    const char* s;
    if (lua_type(L, idx) == LUA_TNUMBER) return number_to_int64(lua_tonumber(L, idx), out) ? PB_INT_OK : PB_INT_RANGE;
    if (lua_type(L, idx) != LUA_TSTRING) return PB_INT_NOTNUMBER;
    s = lua_tolstring(L, idx, &n);
    return parse_int64(s, n, out) ? PB_INT_OK : PB_INT_BADTEXT;
}

/* ---- encoding ---- */

/* `lt` is the Lua type of the value at idx, which every caller has asked already. */
static void encode_message(Ctx* c, const pb_Type* t, int idx, int lt, const pb_Field* from);

typedef struct Scalar {
    uint64_t u;
    double d;
    const char* s;
    size_t len;
} Scalar;

static const char* field_name(const pb_Field* f) { return f->name; }

static int is_integer_type(int type) {
    switch (type) {
        case PB_INT32: case PB_UINT32: case PB_SINT32: case PB_INT64: case PB_UINT64: case PB_SINT64:
        case PB_FIXED32: case PB_FIXED64: case PB_SFIXED32: case PB_SFIXED64: return 1;
        default: return 0;
    }
}

/* An enum value by name, number or numeric text, as its 64-bit wire value. */
static uint64_t to_enum(Ctx* c, const pb_Field* f, int idx, int lt) {
    lua_State* L = c->L;
    uint64_t v = 0;
    if (lt == LUA_TSTRING) {
        size_t n;
        const char* name = lua_tolstring(L, idx, &n);
        const pb_EnumValue* ev = f->sub ? pb_enum_byname(f->sub, name, n) : NULL;
        if (ev) v = (uint64_t)(int64_t)ev->number;
        else if (!parse_int64(name, n, &v)) ctx_error(c, "can not encode unknown enum '%s' at field '%s'", name, field_name(f));
    } else if (lt == LUA_TNUMBER) {
        if (!number_to_int64(lua_tonumber(L, idx), &v)) ctx_error(c, "number out of range for field '%s'", field_name(f));
    } else {
        ctx_error(c, "number/string expected at enum field '%s', got %s", field_name(f), luaL_typename(L, idx));
    }
    return (uint64_t)(int64_t)(int32_t)(uint32_t)v;
}

/* The encode hook of an enum type gets the raw value and gives the one to encode (nil: the
 * value itself). Kept apart so that the common path stays small. */
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static uint64_t to_hooked_enum(Ctx* c, const pb_Field* f, int idx) {
    uint64_t v;
    lua_pushvalue(c->L, idx);
    run_hook(c, f->sub, PB_ENV_ENCHOOKS);
    v = to_enum(c, f, lua_gettop(c->L), lua_type(c->L, -1));
    lua_pop(c->L, 1);
    return v;
}

/* Converts the Lua value at idx, of Lua type lt, for a scalar field; raises on a value of
 * the wrong kind. */
static void to_scalar(Ctx* c, const pb_Field* f, int type, int idx, int lt, Scalar* out) {
    lua_State* L = c->L;
    if (is_integer_type(type)) {
        uint64_t v;
        if (lt == LUA_TNUMBER) {
            if (!number_to_int64(lua_tonumber(L, idx), &v)) ctx_error(c, "number out of range for field '%s'", field_name(f));
        } else {
            size_t n;
            const char* text = lt == LUA_TSTRING ? lua_tolstring(L, idx, &n) : NULL;
            if (!text || !parse_int64(text, n, &v))
                ctx_error(c, "number/'#number' expected for field '%s', got %s", field_name(f), luaL_typename(L, idx));
        }
        switch (type) {
            case PB_INT32: out->u = (uint64_t)(int64_t)(int32_t)(uint32_t)v; break;
            case PB_SINT32: out->u = pb_zigzag32((int32_t)(uint32_t)v); break;
            case PB_SINT64: out->u = pb_zigzag64((int64_t)v); break;
            case PB_UINT32: case PB_FIXED32: case PB_SFIXED32: out->u = (uint32_t)v; break;
            default: out->u = v;
        }
        return;
    }
    switch (type) {
        case PB_BOOL: out->u = lua_toboolean(L, idx) != 0; return;
        case PB_FLOAT: case PB_DOUBLE:
            if (lt != LUA_TNUMBER && !(lt == LUA_TSTRING && lua_isnumber(L, idx)))
                ctx_error(c, "number expected for field '%s', got %s", field_name(f), luaL_typename(L, idx));
            out->d = lua_tonumber(L, idx);
            return;
        case PB_STRING: case PB_BYTES:
            if (lt == LUA_TSTRING) out->s = lua_tolstring(L, idx, &out->len); /* the common case, asked once */
            else if (lt == LUA_TNUMBER || !(out->s = pb_tobytes(L, idx, &out->len)))
                ctx_error(c, "string expected for field '%s', got %s", field_name(f), luaL_typename(L, idx));
            return;
        case PB_ENUM:
            out->u = c->S->enchooks && f->sub ? to_hooked_enum(c, f, idx) : to_enum(c, f, idx, lt);
            return;
    }
}

static int scalar_iszero(int type, const Scalar* v) {
    switch (type) {
        case PB_FLOAT: case PB_DOUBLE: return v->d == 0 && !signbit(v->d);
        case PB_STRING: case PB_BYTES: return v->len == 0;
        default: return v->u == 0;
    }
}

/* Room for a key and a value of the wire type in front of v's bytes. */
#define PB_KEYVALUE_ROOM 20

static char* put_scalar(char* w, int type, int wiretype, const Scalar* v) {
    switch (wiretype) {
        case PB_T64BIT: return pb_putfixed64(w, type == PB_DOUBLE ? pb_double_bits(v->d) : v->u);
        case PB_T32BIT: return pb_putfixed32(w, type == PB_FLOAT ? pb_float_bits((float)v->d) : (uint32_t)v->u);
        case PB_TBYTES:
            w = pb_putvarint(w, v->len);
            if (v->len) memcpy(w, v->s, v->len);
            return w + v->len;
        default: return pb_putvarint(w, v->u);
    }
}

static size_t scalar_room(int wiretype, const Scalar* v) { return PB_KEYVALUE_ROOM + (wiretype == PB_TBYTES ? v->len : 0); }

/* A bare value (inside a packed list): one reservation, written in place. */
static void write_scalar(Ctx* c, int type, const Scalar* v) {
    int wt = pb_wiretype(type);
    char* w = pb_reserve(c->b, scalar_room(wt, v));
    if (!w) ctx_nomem(c);
    c->b->len = (size_t)(put_scalar(w, type, wt, v) - c->b->data);
}

static uint64_t field_key(const pb_Field* f, int wiretype) { return (uint64_t)(uint32_t)f->number << 3 | (uint64_t)wiretype; }

static void add_key(Ctx* c, const pb_Field* f, int wiretype) {
    if (!pb_addvarint(c->b, field_key(f, wiretype))) ctx_nomem(c);
}

static void open_length(Ctx* c, size_t* start) {
    if (!pb_openlength(c->b, start)) ctx_nomem(c);
}

static void close_length(Ctx* c, size_t start) {
    if (!pb_closelength(c->b, start)) ctx_nomem(c);
}

/* One value of field f (a scalar, or a message) at idx, with its key. */
static void encode_value(Ctx* c, const pb_Field* f, int type, int idx, int lt, int always) {
    Scalar v;
    int wt;
    char* w;
    if (type == PB_MESSAGE) {
        size_t start;
        if (!f->sub) return;
        add_key(c, f, PB_TBYTES);
        open_length(c, &start);
        encode_message(c, f->sub, idx, lt, f);
        close_length(c, start);
        return;
    }
    if (type == PB_GROUP) return; /* groups are not supported: left out */
    memset(&v, 0, sizeof v);
    to_scalar(c, f, type, idx, lt, &v);
    if (!always && scalar_iszero(type, &v)) return;
    wt = pb_wiretype(type);
    if (!(w = pb_reserve(c->b, scalar_room(wt, &v)))) ctx_nomem(c);
    w = pb_putvarint(w, field_key(f, wt));
    c->b->len = (size_t)(put_scalar(w, type, wt, &v) - c->b->data);
}

static void check_table(Ctx* c, const pb_Field* f, int idx, int lt) {
    if (lt != LUA_TTABLE) ctx_error(c, "table expected at field '%s', got %s", field_name(f), luaL_typename(c->L, idx));
}

static void encode_field(Ctx* c, const pb_Field* f, int idx) {
    lua_State* L = c->L;
    int lt = lua_type(L, idx);
    if (f->repeated && f->type == PB_MESSAGE && f->sub && f->sub->is_map) {
        const pb_Field* kf = pb_type_fieldbynumber(f->sub, 1);
        const pb_Field* vf = pb_type_fieldbynumber(f->sub, 2);
        int top = lua_gettop(L);
        check_table(c, f, idx, lt);
        lua_pushnil(L);
        while (lua_next(L, idx)) {
            size_t start;
            add_key(c, f, PB_TBYTES);
            open_length(c, &start);
            if (kf) encode_value(c, kf, kf->type, top + 1, lua_type(L, top + 1), 1);
            if (vf) encode_value(c, vf, vf->type, top + 2, lua_type(L, top + 2), 1);
            close_length(c, start);
            lua_settop(L, top + 1);
        }
    } else if (f->repeated) {
        int i, top = lua_gettop(L); /* each item goes at top + 1 */
        check_table(c, f, idx, lt);
        if (f->packed) {
            size_t start;
            lua_rawgeti(L, idx, 1);
            if ((lt = lua_type(L, top + 1)) == LUA_TNIL && f->owner->is_proto3) {
                lua_settop(L, top);
                return; /* proto3 leaves an empty packed list out; proto2 writes it empty */
            }
            add_key(c, f, PB_TBYTES);
            open_length(c, &start);
            if (lt == LUA_TNIL) {
                lua_settop(L, top);
                close_length(c, start);
                return;
            }
            for (i = 1;; ++i) {
                Scalar v;
                if (i > 1) {
                    lua_rawgeti(L, idx, i);
                    if ((lt = lua_type(L, top + 1)) == LUA_TNIL) break;
                }
                memset(&v, 0, sizeof v);
                to_scalar(c, f, f->type, top + 1, lt, &v);
                write_scalar(c, f->type, &v);
                lua_settop(L, top);
            }
            lua_settop(L, top);
            close_length(c, start);
        } else {
            for (i = 1;; ++i) {
                lua_rawgeti(L, idx, i);
                if ((lt = lua_type(L, top + 1)) == LUA_TNIL) break;
                encode_value(c, f, f->type, top + 1, lt, 1);
                lua_settop(L, top);
            }
            lua_settop(L, top);
        }
    } else {
        /* proto3 leaves zero values out, except where presence is explicit (oneofs) */
        int always = !f->owner->is_proto3 || f->oneof >= 0 || c->S->encode_default_values;
        encode_value(c, f, f->type, idx, lt, always);
    }
}

/* `from` is the field holding the message, NULL at the top. */
static void encode_message(Ctx* c, const pb_Type* t, int idx, int lt, const pb_Field* from) {
    lua_State* L = c->L;
    if (++c->depth > PB_MAX_DEPTH) ctx_error(c, "message nesting deeper than %d levels", PB_MAX_DEPTH);
    if (!lua_checkstack(L, 8)) ctx_error(c, "stack overflow");
    if (c->S->enchooks) {
        lua_pushvalue(L, idx);
        run_hook(c, t, PB_ENV_ENCHOOKS);
        idx = lua_gettop(L);
        lt = lua_type(L, idx);
    }
    if (lt != LUA_TTABLE) {
        if (from) ctx_error(c, "table expected at field '%s', got %s", from->name, luaL_typename(L, idx));
        ctx_error(c, "table expected for type '%s', got %s", t->name, luaL_typename(L, idx));
    }
    if (c->S->encode_order) {
        size_t i;
        int names = push_names(c, t);
        for (i = 0; i < t->nfields; ++i) {
            const pb_Field* f = t->sorted[i];
            push_fieldname(c, f, names);
            lua_rawget(L, idx);
            if (!lua_isnil(L, -1)) encode_field(c, f, lua_gettop(L));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    } else {
        if (!t->namesbyaddress && t->nfields) {
            push_names(c, t); /* makes the address index */
            lua_pop(L, 1);
        }
        int top = lua_gettop(L); /* the key goes at top + 1, its value at top + 2 */
        lua_pushnil(L);
        while (lua_next(L, idx)) {
            /* A field name's string is found by its identity in one call; other keys, and
             * every key when there is no index, by their text. */
            const void* key = t->namesbyaddress ? lua_topointer(L, top + 1) : NULL;
            const pb_Field* f = key ? pb_type_fieldbyaddress(t, key) : NULL;
            if (!f && lua_type(L, top + 1) == LUA_TSTRING) {
                size_t n;
                const char* name = lua_tolstring(L, top + 1, &n);
                f = pb_type_field(t, name, n);
            }
            if (f) encode_field(c, f, top + 2);
            lua_settop(L, top + 1);
        }
    }
    if (c->S->enchooks) lua_pop(L, 1);
    --c->depth;
}

void pb_encode(lua_State* L, pb_LuaState* S, int sidx, const pb_Type* t, int value, pb_Buffer* b) {
    Ctx c = {L, S, sidx, 0, NULL, b, 0, 0, 1};
    push_namesroot(L, sidx);
    c.names = lua_gettop(L);
    S->inuse++;
    encode_message(&c, t, value, lua_type(L, value), NULL);
    S->inuse--;
    lua_pop(L, 1);
}

void pb_pack(lua_State* L, pb_LuaState* S, int sidx, const pb_Type* t, int first, int n, pb_Buffer* b) {
    Ctx c = {L, S, sidx, 0, NULL, b, 0, 0, 1};
    int i;
    push_namesroot(L, sidx);
    c.names = lua_gettop(L);
    S->inuse++;
    for (i = 0; i < n && (size_t)i < t->nfields; ++i) {
        if (lua_isnil(L, first + i)) continue;
        c.arg = first + i;
        encode_field(&c, t->sorted[i], first + i);
    }
    c.arg = 0;
    S->inuse--;
    lua_pop(L, 1);
}

/* ---- decoding ---- */

static void decode_message(Ctx* c, const pb_Type* t, pb_Slice s);

static long offset_of(Ctx* c, const char* p) { return (long)(p - c->base) + 1; }

/* An enum value travels as a 64-bit varint (a negative one sign-extended); without a name it
 * is that 64-bit value, as the int64 mode shows unsigned ones. */
static void push_enum(Ctx* c, const pb_Type* e, uint64_t u) {
    int fits = (int64_t)u == (int64_t)(int32_t)(uint32_t)u;
    const pb_EnumValue* ev = fits && !c->S->enum_as_value && e ? pb_enum_bynumber(e, (int32_t)(uint32_t)u) : NULL;
    if (ev) lua_pushlstring(c->L, ev->name, ev->namelen);
    else pb_pushint64(c->L, c->S, u, 1);
    if (c->S->hooks && e) run_hook(c, e, PB_ENV_HOOKS);
}

/* Raises for a length-delimited value at s that does not read: its length, or its bytes. */
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static void bytes_error(Ctx* c, const pb_Slice* s) PB_NORETURN;
static void bytes_error(Ctx* c, const pb_Slice* s) {
    pb_Slice t = *s;
    uint64_t n = 0;
    char len[24];
    if (!pb_readvarint(&t, &n)) ctx_error(c, "invalid bytes length: 0 (at offset %d)", (int)offset_of(c, s->p));
    snprintf(len, sizeof len, "%llu", (unsigned long long)n);
    ctx_error(c, "unfinished bytes (len %s at offset %d)", len, (int)offset_of(c, t.p));
}

/* Reads a length-delimited value, or raises naming what is wrong with it. */
static inline void read_bytes(Ctx* c, pb_Slice* s, pb_Slice* out) {
    if (!pb_readbytes(s, out)) bytes_error(c, s);
}

/* Reads one bare value of `type` and pushes it; a value that cannot be read is an error. */
static void decode_scalar(Ctx* c, const pb_Field* f, int type, pb_Slice* s) {
    lua_State* L = c->L;
    const char* at = s->p;
    uint64_t u;
    uint32_t u32;
    pb_Slice bytes;
    switch (pb_wiretype(type)) {
        case PB_TVARINT:
            if (!pb_readvarint(s, &u)) ctx_error(c, "invalid varint value at offset %d", (int)offset_of(c, at));
            break;
        case PB_T64BIT:
            if (!pb_readfixed64(s, &u)) ctx_error(c, "unfinished bytes");
            break;
        case PB_T32BIT:
            if (!pb_readfixed32(s, &u32)) ctx_error(c, "unfinished bytes");
            u = u32;
            break;
        default:
            read_bytes(c, s, &bytes);
            if (type == PB_MESSAGE) {
                lua_createtable(L, 0, f->sub ? (int)f->sub->nfields : 0);
                if (f->sub) decode_message(c, f->sub, bytes);
            } else {
                lua_pushlstring(L, bytes.p, (size_t)(bytes.end - bytes.p));
            }
            return;
    }
    switch (type) {
        case PB_INT32: case PB_SFIXED32: lua_pushnumber(L, (int32_t)(uint32_t)u); break;
        case PB_UINT32: case PB_FIXED32: lua_pushnumber(L, (uint32_t)u); break;
        case PB_SINT32: lua_pushnumber(L, pb_unzigzag32((uint32_t)u)); break;
        case PB_INT64: case PB_SFIXED64: pb_pushint64(L, c->S, u, 0); break;
        case PB_UINT64: case PB_FIXED64: pb_pushint64(L, c->S, u, 1); break;
        case PB_SINT64: pb_pushint64(L, c->S, (uint64_t)pb_unzigzag64(u), 0); break;
        case PB_BOOL: lua_pushboolean(L, u != 0); break;
        case PB_FLOAT: lua_pushnumber(L, pb_bits_float((uint32_t)u)); break;
        case PB_DOUBLE: lua_pushnumber(L, pb_bits_double(u)); break;
        case PB_ENUM: push_enum(c, f->sub, u); break;
        default: lua_pushnil(L);
    }
}

/* `at` is where the value starts, after its key. */
static void mismatch(Ctx* c, const pb_Field* f, const char* at, int expected, int got) {
    ctx_error(c, "type mismatch for %sfield '%s' at offset %d, %s expected for type %s, got %s", f->repeated ? "repeated " : "",
              f->name, (int)offset_of(c, at), pb_wirename(expected), pb_typename(f->type), pb_wirename(got));
}

static void skip_value(Ctx* c, pb_Slice* s, uint32_t key, const char* at) {
    if (pb_skipvalue(s, key)) return;
    switch (key & 7) {
        case PB_TVARINT: ctx_error(c, "invalid varint value at offset %d", (int)offset_of(c, s->p)); break;
        case PB_TGSTART: case PB_TGEND: ctx_error(c, "unmatched group at offset %d", (int)offset_of(c, at)); break;
        case 6: case 7: ctx_error(c, "invalid wire type %d at offset %d", (int)(key & 7), (int)offset_of(c, at)); break;
        case PB_TBYTES: bytes_error(c, s); /* raises */
        default: ctx_error(c, "unfinished bytes");
    }
}

/* t[name] as a table, made (with the state's array or map metatable, room for `narray`
 * items) when absent. */
static void push_container(Ctx* c, const pb_Field* f, int tidx, int names, int is_map, int narray) {
    lua_State* L = c->L;
    push_fieldname(c, f, names);
    lua_rawget(L, tidx);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_createtable(L, narray, 0);
    env_get(L, c->sidx, PB_ENV_DEFAULTS);
    lua_getfield(L, -1, is_map ? "*map" : "*array");
    lua_remove(L, -2);
    if (lua_istable(L, -1)) lua_setmetatable(L, -2);
    else lua_pop(L, 1);
    push_fieldname(c, f, names);
    lua_pushvalue(L, -2);
    lua_rawset(L, tidx);
}

static void push_zero(Ctx* c, const pb_Field* f) {
    lua_State* L = c->L;
    if (pb_pushdefault(L, c->S, f)) return;
    switch (f->type) {
        case PB_STRING: case PB_BYTES: lua_pushliteral(L, ""); break;
        case PB_BOOL: lua_pushboolean(L, 0); break;
        case PB_ENUM: {
            const pb_EnumValue* first = f->sub && f->sub->nvalues ? &f->sub->values[0] : NULL; /* proto2: the first value */
            if (first && !c->S->enum_as_value) lua_pushlstring(L, first->name, first->namelen);
            else lua_pushnumber(L, first ? first->number : 0);
            break;
        }
        default: lua_pushnumber(L, 0);
    }
}

static void decode_map_entry(Ctx* c, const pb_Field* f, pb_Slice s, int midx) {
    lua_State* L = c->L;
    const pb_Type* et = f->sub;
    const pb_Field* kf = pb_type_fieldbynumber(et, 1);
    const pb_Field* vf = pb_type_fieldbynumber(et, 2);
    int top = lua_gettop(L);
    lua_pushnil(L); /* key */
    lua_pushnil(L); /* value */
    while (s.p < s.end) {
        const char* at = s.p;
        uint64_t key;
        const pb_Field* which;
        if (!pb_readvarint(&s, &key) || key > 0xFFFFFFFFu) ctx_error(c, "invalid varint value at offset %d", (int)offset_of(c, at));
        which = (key >> 3) == 1 ? kf : (key >> 3) == 2 ? vf : NULL;
        if (!which || (key & 7) != (uint64_t)pb_wiretype(which->type)) {
            if (which) mismatch(c, which, s.p, pb_wiretype(which->type), (int)(key & 7));
            skip_value(c, &s, (uint32_t)key, at);
            continue;
        }
        decode_scalar(c, which, which->type, &s);
        lua_replace(L, which == kf ? top + 1 : top + 2);
    }
    /* an entry without its key or value has the default (or zero value) of the type */
    if (lua_isnil(L, top + 1)) {
        if (!kf) lua_pushliteral(L, "");
        else push_zero(c, kf);
        lua_replace(L, top + 1);
    }
    if (lua_isnil(L, top + 2) && vf) {
        if (vf->type == PB_MESSAGE) {
            lua_newtable(L);
            if (vf->sub) decode_message(c, vf->sub, pb_slice("", 0));
        } else {
            push_zero(c, vf);
        }
        lua_replace(L, top + 2);
    }
    if (!lua_isnil(L, top + 2)) lua_rawset(L, midx);
    lua_settop(L, top);
}

/* The array of the repeated field read last stays on the stack while its items follow one
 * another, so that each item does not look it up again. */
typedef struct ArrayRun {
    const pb_Field* f; /* NULL when none is open */
    int aidx, n;       /* its stack index and its length so far */
} ArrayRun;

/* How many values a packed list of `type` holds at most: a hint for the array's size. */
static int packed_count(int type, pb_Slice values) {
    size_t n = 0, len = pb_left(&values);
    const char* p;
    switch (pb_wiretype(type)) {
        case PB_T64BIT: n = len / 8; break;
        case PB_T32BIT: n = len / 4; break;
        default:
            for (p = values.p; p < values.end; ++p) n += !(*p & 0x80);
    }
    return n > 1u << 20 ? 1 << 20 : (int)n;
}

static void decode_field(Ctx* c, const pb_Field* f, pb_Slice* s, uint32_t key, int tidx, int names, ArrayRun* run) {
    lua_State* L = c->L;
    int wt = (int)(key & 7), want = pb_wiretype(f->type);
    if (f->repeated && f->type == PB_MESSAGE && f->sub && f->sub->is_map) {
        pb_Slice entry;
        if (wt != PB_TBYTES) mismatch(c, f, s->p, PB_TBYTES, wt);
        read_bytes(c, s, &entry);
        push_container(c, f, tidx, names, 1, 0);
        decode_map_entry(c, f, entry, lua_gettop(L));
        lua_pop(L, 1);
    } else if (f->repeated) {
        int packed = wt == PB_TBYTES && want != PB_TBYTES;
        pb_Slice after = *s, values;
        int whole = packed && pb_readbytes(&after, &values);
        if (run->f != f) {
            if (run->f) lua_settop(L, run->aidx - 1);
            push_container(c, f, tidx, names, 0, whole ? packed_count(f->type, values) : 0);
            run->f = f;
            run->aidx = lua_gettop(L);
            run->n = (int)lua_objlen(L, run->aidx);
        }
        if (packed) {
            if (!whole) bytes_error(c, s);
            *s = after;
            while (values.p < values.end) {
                decode_scalar(c, f, f->type, &values);
                lua_rawseti(L, run->aidx, ++run->n);
            }
        } else {
            if (wt != want) mismatch(c, f, s->p, want, wt);
            decode_scalar(c, f, f->type, s);
            lua_rawseti(L, run->aidx, ++run->n);
        }
    } else {
        if (wt != want) mismatch(c, f, s->p, want, wt);
        push_fieldname(c, f, names);
        if (f->type == PB_MESSAGE) { /* a message seen twice merges into the first */
            pb_Slice bytes;
            read_bytes(c, s, &bytes);
            lua_pushvalue(L, -1);
            lua_rawget(L, tidx);
            if (!lua_istable(L, -1)) {
                lua_pop(L, 1);
                lua_createtable(L, 0, f->sub ? (int)f->sub->nfields : 0);
            }
            if (f->sub) decode_message(c, f->sub, bytes);
        } else {
            decode_scalar(c, f, f->type, s);
        }
        lua_rawset(L, tidx);
        if (f->oneof >= 0 && !f->synthetic_oneof) {
            const char* oneof = f->owner->oneofs[f->oneof];
            lua_pushstring(L, oneof);
            lua_pushlstring(L, f->name, f->namelen);
            lua_rawset(L, tidx);
        }
    }
}

/* Types whose default sub-messages are being made, to stop at a type that contains itself. */
typedef struct TypeChain {
    const pb_Type* t;
    const struct TypeChain* up;
} TypeChain;

static void apply_defaults(Ctx* c, const pb_Type* t, int tidx, const TypeChain* chain, uint64_t seen);

static void default_message(Ctx* c, const pb_Field* f, int tidx, const TypeChain* chain) {
    const TypeChain* k;
    TypeChain link = {f->sub, chain};
    for (k = chain; k; k = k->up) /* a type inside itself gets one level */
        if (k->t == f->sub) return;
    lua_pushlstring(c->L, f->name, f->namelen);
    lua_newtable(c->L);
    apply_defaults(c, f->sub, lua_gettop(c->L), &link, 0);
    lua_rawset(c->L, tidx);
}

/* `seen`: bit i set when field i was decoded (fields past 64 are looked up). */
static void apply_defaults(Ctx* c, const pb_Type* t, int tidx, const TypeChain* chain, uint64_t seen) {
    lua_State* L = c->L;
    pb_LuaState* S = c->S;
    int mode = S->default_mode, names = 0;
    size_t i;
    if (mode == PB_DEFAULTS_AUTO) mode = t->is_proto3 ? PB_DEFAULTS_COPY : PB_DEFAULTS_NONE;
    if (mode == PB_DEFAULTS_METATABLE) {
        pb_pushdefaults(L, S, c->sidx, t);
        lua_setmetatable(L, tidx);
    }
    if (t->nfields <= 64 && seen == (t->nfields == 64 ? ~(uint64_t)0 : ((uint64_t)1 << t->nfields) - 1))
        return; /* every field was decoded: none takes a default */
    if (mode != PB_DEFAULTS_COPY && !(mode == PB_DEFAULTS_METATABLE && t->is_proto3) && !S->decode_default_array &&
        !S->decode_default_message)
        return; /* none asked */
    if (!lua_checkstack(L, 6)) ctx_error(c, "stack overflow");
    for (i = 0; i < t->nfields; ++i) {
        const pb_Field* f = t->fields[i];
        int arrays = S->decode_default_array || ((mode == PB_DEFAULTS_COPY || mode == PB_DEFAULTS_METATABLE) && t->is_proto3);
        if (f->repeated ? !arrays : f->type == PB_MESSAGE ? !S->decode_default_message : (mode != PB_DEFAULTS_COPY || f->oneof >= 0))
            continue;
        if (i < 64 && (seen >> i & 1)) continue;
        if (!names) names = push_names(c, t);
        push_fieldname(c, f, names);
        lua_rawget(L, tidx);
        if (!lua_isnil(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        lua_pop(L, 1);
        if (f->repeated) {
            push_container(c, f, tidx, names, f->type == PB_MESSAGE && f->sub && f->sub->is_map, 0);
            lua_pop(L, 1);
        } else if (f->type == PB_MESSAGE) {
            if (f->sub && f->sub->defined) default_message(c, f, tidx, chain);
        } else {
            push_fieldname(c, f, names);
            if (pb_pushdefault(L, S, f)) lua_rawset(L, tidx);
            else lua_pop(L, 1);
        }
    }
    if (names) lua_remove(L, names);
}

static void decode_message(Ctx* c, const pb_Type* t, pb_Slice s) {
    lua_State* L = c->L;
    int tidx = lua_gettop(L), names;
    uint64_t seen = 0;
    ArrayRun run = {NULL, 0, 0};
    if (++c->depth > PB_MAX_DEPTH) ctx_error(c, "message nesting deeper than %d levels", PB_MAX_DEPTH);
    if (!lua_checkstack(L, 10)) ctx_error(c, "stack overflow");
    names = push_names(c, t);
    while (s.p < s.end) {
        const char* at = s.p;
        uint64_t key;
        const pb_Field* f;
        if (!pb_readvarint(&s, &key)) ctx_error(c, "invalid varint value at offset %d", (int)offset_of(c, at));
        if (key > 0xFFFFFFFFu || (key >> 3) == 0) ctx_error(c, "invalid field number at offset %d", (int)offset_of(c, at));
        f = pb_type_fieldbynumber(t, (int32_t)(key >> 3));
        if (!f || f->type == PB_GROUP || (f->type == PB_MESSAGE && (!f->sub || !f->sub->defined))) {
            skip_value(c, &s, (uint32_t)key, at);
            continue;
        }
        decode_field(c, f, &s, (uint32_t)key, tidx, names, &run);
        if (f->index < 64) seen |= (uint64_t)1 << f->index;
    }
    lua_settop(L, tidx); /* the names, and the array of the last run */
    apply_defaults(c, t, tidx, NULL, seen);
    if (c->S->hooks && (c->depth > 1 || c->top_hook)) run_hook(c, t, PB_ENV_HOOKS);
    --c->depth;
}

void pb_decode(lua_State* L, pb_LuaState* S, int sidx, const pb_Type* t, pb_Slice s, int top_hook) {
    Ctx c = {L, S, sidx, 0, s.base, NULL, 0, 0, top_hook};
    push_namesroot(L, sidx);
    lua_insert(L, -2); /* below the table being filled */
    c.names = lua_gettop(L) - 1;
    S->inuse++;
    decode_message(&c, t, s);
    S->inuse--;
    lua_remove(L, c.names);
}

/* ---- defaults ---- */

/* Undoes the C escapes protoc writes in a bytes default. */
static void push_unescaped(lua_State* L, const char* p) {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (*p) {
        if (*p != '\\' || !p[1]) {
            luaL_addchar(&b, *p++);
            continue;
        }
        ++p;
        if (*p >= '0' && *p <= '7') {
            int v = 0, n;
            for (n = 0; n < 3 && *p >= '0' && *p <= '7'; ++n) v = v * 8 + (*p++ - '0');
            luaL_addchar(&b, (char)v);
        } else if (*p == 'x' && isxdigit((unsigned char)p[1])) {
            int v = 0, n;
            for (++p, n = 0; n < 2 && isxdigit((unsigned char)*p); ++n, ++p) v = v * 16 + (*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);
            luaL_addchar(&b, (char)v);
        } else {
            const char* from = "abfnrtv";
            const char* to = "\a\b\f\n\r\t\v";
            const char* k = strchr(from, *p);
            luaL_addchar(&b, k ? to[k - from] : *p);
            ++p;
        }
    }
    luaL_pushresult(&b);
}

int pb_pushdefault(lua_State* L, pb_LuaState* S, const pb_Field* f) {
    const char* text = f->default_text;
    if (f->repeated || f->type == PB_MESSAGE || f->type == PB_GROUP) return 0;
    if (!text && !f->owner->is_proto3) return 0;
    switch (f->type) {
        case PB_STRING: lua_pushstring(L, text ? text : ""); return 1;
        case PB_BYTES:
            if (text) push_unescaped(L, text);
            else lua_pushliteral(L, "");
            return 1;
        case PB_BOOL: lua_pushboolean(L, text && strcmp(text, "true") == 0); return 1;
        case PB_FLOAT: case PB_DOUBLE: lua_pushnumber(L, text ? strtod(text, NULL) : 0.0); return 1;
        case PB_ENUM: {
            const pb_EnumValue* ev = NULL;
            if (f->sub) ev = text ? pb_enum_byname(f->sub, text, strlen(text)) : pb_enum_bynumber(f->sub, 0);
            if (ev && !S->enum_as_value) lua_pushlstring(L, ev->name, ev->namelen);
            else lua_pushnumber(L, ev ? ev->number : 0);
            return 1;
        }
        default: {
            uint64_t v = 0;
            if (text && !parse_int64(text, strlen(text), &v)) v = 0;
            if (f->type == PB_INT64 || f->type == PB_SINT64 || f->type == PB_SFIXED64) pb_pushint64(L, S, v, 0);
            else if (f->type == PB_UINT64 || f->type == PB_FIXED64) pb_pushint64(L, S, v, 1);
            else if (f->type == PB_UINT32 || f->type == PB_FIXED32) lua_pushnumber(L, (uint32_t)v);
            else lua_pushnumber(L, (int32_t)(uint32_t)v);
            return 1;
        }
    }
}

void pb_pushdefaults(lua_State* L, pb_LuaState* S, int sidx, const pb_Type* t) {
    size_t i;
    env_get(L, sidx, PB_ENV_DEFAULTS);
    lua_pushlightuserdata(L, (void*)t);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 2);
    env_get(L, sidx, PB_ENV_BUILTDEFAULTS);
    lua_pushlightuserdata(L, (void*)t);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    for (i = 0; i < t->nfields; ++i) {
        lua_pushlstring(L, t->fields[i]->name, t->fields[i]->namelen);
        if (pb_pushdefault(L, S, t->fields[i])) lua_rawset(L, -3);
        else lua_pop(L, 1);
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, (void*)t);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}
