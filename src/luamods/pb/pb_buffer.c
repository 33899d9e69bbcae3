/* pb.buffer (a byte buffer that packs values by format) and pb.slice (a cursor over
 * bytes, with nested levels, that unpacks them). Format characters:
 *   v varint  d fixed32  q fixed64  s (or t) bytes with length  c raw bytes  b bool  f float  F double
 *   i/j/u int32/sint32/uint32  x/y fixed32/sfixed32  I/J/U int64/sint64/uint64  X/Y fixed64/sfixed64
 * pack only: ( ... ) a nested length-delimited value, # the length of everything from a position.
 * unpack only: @ the current position, *n move to position n of the level, +n move by n.
 * An unpack past the end of the level gives nil; a value cut short or overlong is an error. */
#include <stdlib.h>
#include <string.h>

#include "pb.h"
#include "pb_state.h"

/* ---- pb.buffer ---- */

static int buffer_gc(lua_State* L) {
    /* Frees what the buffer holds; the userdata block around it belongs to Lua, which releases it
       afterwards. */
    pb_buffer_free((pb_Buffer*)lua_touserdata(L, 1));
    return 0;
}

static int buffer_len(lua_State* L) {
    /* Serves both as the len method and as __len, so buf:len() and #buf agree. The count is in
       bytes. */
    lua_pushinteger(L, (lua_Integer)((pb_Buffer*)luaL_checkudata(L, 1, PB_BUFFER))->len);
    return 1;
}

static int buffer_tostring(lua_State* L) {
    lua_pushfstring(L, "pb.Buffer: %p", lua_touserdata(L, 1));
    return 1;
}

static int buffer_append(lua_State* L, pb_Buffer* b, int first) {
    /* Arguments are appended one after another, so when the third has a wrong type, the first two
       are already in the buffer at the time the error is raised. */
    int i, top = lua_gettop(L);
    for (i = first; i <= top; ++i) {
        size_t n;
        const char* p = pb_tobytes(L, i, &n);
        if (!p) return luaL_typerror(L, i, "string");
        if (!pb_addbytes(b, p, n)) return luaL_error(L, "out of memory");
    }
    return 0;
}

static int buffer_new(lua_State* L) {
    /* The buffer becomes a collectable userdata before any data is added. If an append raises an
       error, the collector frees the memory gathered so far. */
    pb_Buffer* b = pb_newbuffer(L);
    lua_insert(L, 1); /* the buffer before the data arguments */
    buffer_append(L, b, 2);
    lua_settop(L, 1);
    return 1;
}

static int buffer_call(lua_State* L) {
    lua_remove(L, 1); /* pb.buffer(...) passes the module first */
    return buffer_new(L);
}

static int buffer_reset(lua_State* L) {
    pb_Buffer* b = (pb_Buffer*)luaL_checkudata(L, 1, PB_BUFFER);
    /* The length goes to zero while the allocated memory stays, so a buffer that is reused does
       not have to grow again. */
    b->len = 0;
    buffer_append(L, b, 2);
    lua_settop(L, 1);
    return 1;
}

static void add_or_fail(lua_State* L, int ok) {
    /* luaL_error does not return, so the code after a call of this helper runs only when the
       append succeeded. */
    if (!ok) luaL_error(L, "out of memory");
}

/* An untyped integer (v, d, q). */
static uint64_t check_integer(lua_State* L, int arg) {
    uint64_t v = 0;
    switch (pb_toint64(L, arg, &v)) {
        case PB_INT_NOTNUMBER:
            luaL_argerror(L, arg, lua_pushfstring(L, "number/'#number' expected, got %s", luaL_typename(L, arg)));
            break;
        case PB_INT_BADTEXT: luaL_argerror(L, arg, lua_pushfstring(L, "integer format error: '%s'", lua_tostring(L, arg))); break;
        case PB_INT_RANGE: luaL_argerror(L, arg, "number has no integer representation"); break;
    }
    return v;
}

/* An integer for a field type's format character (i, u, X, ...). */
static uint64_t check_typed(lua_State* L, int arg, int type) {
    uint64_t v = 0;
    switch (pb_toint64(L, arg, &v)) {
        case PB_INT_NOTNUMBER: case PB_INT_BADTEXT:
            luaL_argerror(L, arg, lua_pushfstring(L, "number/'#number' expected for type '%s', got %s", pb_typename(type),
                                                  luaL_typename(L, arg)));
            break;
        case PB_INT_RANGE: luaL_argerror(L, arg, "number has no integer representation"); break;
    }
    return v;
}

static double check_real(lua_State* L, int arg) {
    /* lua_isnumber also accepts a string that reads as a number, so "1.5" packs as 1.5. */
    if (!lua_isnumber(L, arg)) luaL_argerror(L, arg, lua_pushfstring(L, "number expected, got %s", luaL_typename(L, arg)));
    return lua_tonumber(L, arg);
}

/* Packs the values from `arg` on by `fmt` into b. */
static void pack_format(lua_State* L, pb_Buffer* b, const char* fmt, int arg) {
    size_t opens[64], nopen = 0;
    for (; *fmt; ++fmt) {
        uint64_t v;
        size_t n = 0;
        const char* p = NULL;
        switch (*fmt) {
            case ' ': case '\t': continue;
            case '(':
                if (nopen == sizeof opens / sizeof opens[0]) luaL_error(L, "format nests too deep");
                opens[nopen++] = b->len;
                continue;
            case ')':
                if (!nopen) luaL_error(L, "unexpected ')' in format");
                add_or_fail(L, pb_addlength(b, opens[--nopen]));
                continue;
            case '#': { /* the length of everything from position pos (1-based; 0 is 1, negative counts from the end) */
                lua_Integer pos = luaL_checkinteger(L, arg++);
                if (pos < 0) pos += (lua_Integer)b->len + 1;
                if (pos < 1) pos = 1;
                if ((size_t)pos > b->len + 1) luaL_error(L, "encode bytes failed");
                add_or_fail(L, pb_addlength(b, (size_t)pos - 1));
                continue;
            }
            case 'v': v = check_integer(L, arg++); add_or_fail(L, pb_addvarint(b, v)); break;
            case 'I': v = check_typed(L, arg++, PB_INT64); add_or_fail(L, pb_addvarint(b, v)); break;
            case 'U': v = check_typed(L, arg++, PB_UINT64); add_or_fail(L, pb_addvarint(b, v)); break;
            case 'i': v = check_typed(L, arg++, PB_INT32); add_or_fail(L, pb_addvarint(b, (uint64_t)(int64_t)(int32_t)(uint32_t)v)); break;
            case 'u': v = check_typed(L, arg++, PB_UINT32); add_or_fail(L, pb_addvarint(b, (uint32_t)v)); break;
            case 'j': v = check_typed(L, arg++, PB_SINT32); add_or_fail(L, pb_addvarint(b, pb_zigzag32((int32_t)(uint32_t)v))); break;
            case 'J': v = check_typed(L, arg++, PB_SINT64); add_or_fail(L, pb_addvarint(b, pb_zigzag64((int64_t)v))); break;
            case 'd': v = check_integer(L, arg++); add_or_fail(L, pb_addfixed32(b, (uint32_t)v)); break;
            case 'x': case 'y':
                v = check_typed(L, arg++, *fmt == 'x' ? PB_FIXED32 : PB_SFIXED32);
                add_or_fail(L, pb_addfixed32(b, (uint32_t)v));
                break;
            case 'q': v = check_integer(L, arg++); add_or_fail(L, pb_addfixed64(b, v)); break;
            case 'X': case 'Y':
                v = check_typed(L, arg++, *fmt == 'X' ? PB_FIXED64 : PB_SFIXED64);
                add_or_fail(L, pb_addfixed64(b, v));
                break;
            case 'b': add_or_fail(L, pb_addvarint(b, lua_toboolean(L, arg++) != 0)); break;
            case 'f': add_or_fail(L, pb_addfixed32(b, pb_float_bits((float)check_real(L, arg++)))); break;
            case 'F': add_or_fail(L, pb_addfixed64(b, pb_double_bits(check_real(L, arg++)))); break;
            case 's': case 't': case 'c':
                if (lua_type(L, arg) == LUA_TNUMBER || !(p = pb_tobytes(L, arg, &n))) luaL_typerror(L, arg, "string");
                ++arg;
                if (*fmt != 'c') add_or_fail(L, pb_addvarint(b, n));
                add_or_fail(L, pb_addbytes(b, p, n));
                break;
            default: luaL_error(L, "invalid formater: '%c'", *fmt);
        }
    }
    if (nopen) luaL_error(L, "unmatch '(' in format");
}

static int buffer_pack(lua_State* L) {
    /* The first argument tells the two call forms apart. With a buffer, the format is argument 2
       and the values start at 3; without one, they are at 1 and 2. */
    pb_Buffer* b = (pb_Buffer*)luaL_testudata(L, 1, PB_BUFFER);
    if (b) {
        pack_format(L, b, luaL_checkstring(L, 2), 3);
        lua_settop(L, 1);
        return 1;
    }
    b = pb_newbuffer(L); /* no buffer: the packed bytes as a string */
    pack_format(L, b, luaL_checkstring(L, 1), 2);
    /* A format that packs nothing may leave data null, so an empty literal stands in for it. Lua
       copies the bytes, and the temporary buffer is left to the collector. */
    lua_pushlstring(L, b->data ? b->data : "", b->len);
    return 1;
}

/* result and tohex take a buffer, or any bytes (a string, a slice). */
static int buffer_result(lua_State* L) { return pb_pushrange(L, 1); }
static int buffer_tohex(lua_State* L) { return pb_pushhex(L, 1); }

/* Empties the buffer and frees its memory; it stays usable. */
static int buffer_delete(lua_State* L) {
    pb_buffer_free((pb_Buffer*)luaL_checkudata(L, 1, PB_BUFFER));
    lua_settop(L, 1);
    return 1;
}

static const luaL_Reg buffer_methods[] = {
    {"new", buffer_new}, {"reset", buffer_reset}, {"pack", buffer_pack}, {"result", buffer_result},
    {"tohex", buffer_tohex}, {"len", buffer_len}, {"delete", buffer_delete}, {NULL, NULL}};

void pb_buffermeta(lua_State* L) {
    /* Leaves the metatable on the stack in both cases, newly made or found in the registry, so the
       caller must use it or pop it. The fields are filled in on the first call alone. */
    if (luaL_newmetatable(L, PB_BUFFER)) {
        lua_pushcfunction(L, buffer_gc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, buffer_len);
        lua_setfield(L, -2, "__len");
        lua_pushcfunction(L, buffer_tostring);
        lua_setfield(L, -2, "__tostring");
        luaL_newlib(L, buffer_methods);
        lua_setfield(L, -2, "__index");
    }
}

pb_Buffer* pb_newbuffer(lua_State* L) {
    pb_Buffer* b = (pb_Buffer*)lua_newuserdata(L, sizeof(pb_Buffer));
    /* Cleared before the metatable brings in __gc, so a collection finds an empty buffer and no
       stray pointers. */
    memset(b, 0, sizeof *b);
    pb_buffermeta(L);
    lua_setmetatable(L, -2);
    return b;
}

/* A module table callable as its `new`. */
static void make_callable(lua_State* L, lua_CFunction new_fn) {
    /* Expects the module table on top of the stack and leaves it there. Lua passes the called
       table as the first argument of __call, which is why buffer_call and slice_call remove one
       value. */
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, new_fn);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
}

int luaopen_pb_buffer(lua_State* L) {
    /* The metatable is created when the module opens and can be popped at once, because the
       registry keeps it. */
    pb_buffermeta(L);
    lua_pop(L, 1);
    luaL_newlib(L, buffer_methods);
    make_callable(L, buffer_call);
    return 1;
}

/* ---- pb.slice ---- */

static pb_SliceUD* check_slice(lua_State* L, int idx) { return (pb_SliceUD*)luaL_checkudata(L, idx, PB_SLICE); }

static int slice_gc(lua_State* L) {
    pb_SliceUD* s = (pb_SliceUD*)lua_touserdata(L, 1);
    /* The level array is the slice's only C allocation; its bytes are a Lua string. The pointer is
       cleared afterwards, so a second run would free null, which does nothing. */
    free(s->levels);
    s->levels = NULL;
    s->nlevels = s->cap = 0;
    return 0;
}

static int slice_len(lua_State* L) {
    /* Counts what is left between the cursor and the end of the current level, so the result
       shrinks as values are unpacked. */
    lua_pushinteger(L, (lua_Integer)pb_left(&check_slice(L, 1)->cur));
    return 1;
}

static int slice_tostring(lua_State* L) {
    lua_pushfstring(L, "pb.Slice: %p", lua_touserdata(L, 1));
    return 1;
}

/* Points the slice at bytes i..j of the value at idx; the bytes are kept in the slice's
 * environment, copied into a string when they come from a buffer (which may move). */
static void slice_set(lua_State* L, int sidx, int idx) {
    pb_SliceUD* s = check_slice(L, sidx);
    size_t n = 0;
    const char* p = "";
    lua_Integer i, j;
    if (!lua_isnoneornil(L, idx)) {
        if (!(p = pb_tobytes(L, idx, &n))) luaL_typerror(L, idx, "string");
        if (lua_type(L, idx) != LUA_TSTRING) {
            lua_pushlstring(L, p, n);
            /* The copy replaces the argument on the stack, so the string stored in the environment
               below is the very one p points into. */
            lua_replace(L, idx);
            p = lua_tolstring(L, idx, &n);
        }
    }
    i = luaL_optinteger(L, idx + 1, 1);
    j = luaL_optinteger(L, idx + 2, -1);
    /* Negative positions count from the end. With n = 5, i = -3 becomes 3 and the default j = -1
       becomes 5, which selects bytes 3 to 5. */
    if (i < 0) i += (lua_Integer)n + 1;
    if (j < 0) j += (lua_Integer)n + 1;
    if (i < 1) i = 1;
    if (j > (lua_Integer)n) j = (lua_Integer)n;
    if (j < i - 1) j = i - 1;
    /* A raw pointer does not keep a Lua string alive. The environment table holds the reference
       for as long as the slice uses it, and on a reset the new table lets go of the old bytes. */
    lua_createtable(L, 1, 0);
    if (lua_isnoneornil(L, idx)) lua_pushliteral(L, "");
    else lua_pushvalue(L, idx);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, sidx);
    /* The pointers change only after the Lua calls that can raise an error. A failed reset
       therefore leaves the slice on its old bytes, still held by the old environment. */
    s->cur.base = p;
    s->start = s->cur.p = p + (i - 1);
    s->cur.end = p + j;
    /* Levels entered in the previous data are forgotten, but the array and its capacity are kept
       for reuse. */
    s->nlevels = 0;
}

static int slice_new(lua_State* L) {
    pb_SliceUD* s = (pb_SliceUD*)lua_newuserdata(L, sizeof(pb_SliceUD));
    /* Cleared before the metatable is set, since slice_gc reads the level pointer even if
       slice_set fails. */
    memset(s, 0, sizeof *s);
    pb_slicemeta(L);
    lua_setmetatable(L, -2);
    /* Moves the slice below the arguments: the data is then at 2 and its range at 3 and 4, where
       slice_set looks for them. */
    lua_insert(L, 1);
    slice_set(L, 1, 2);
    lua_settop(L, 1);
    return 1;
}

static int slice_call(lua_State* L) {
    lua_remove(L, 1); /* pb.slice(...) passes the module first */
    return slice_new(L);
}

static int slice_reset(lua_State* L) {
    check_slice(L, 1);
    slice_set(L, 1, 2);
    lua_settop(L, 1);
    return 1;
}

static int push_level(lua_State* L, pb_SliceUD* s) {
    if (s->nlevels == s->cap) {
        /* Capacity starts at 8 and doubles: 8, 16, 32. */
        size_t cap = s->cap ? s->cap * 2 : 8;
        /* The result goes into a local first. On failure the old array is still valid and still
           reachable for slice_gc. */
        pb_SliceLevel* levels = (pb_SliceLevel*)realloc(s->levels, cap * sizeof *levels);
        if (!levels) return luaL_error(L, "out of memory");
        s->levels = levels;
        s->cap = cap;
    }
    /* Saves the level being left behind. The array holds outer levels only, so the current depth
       is nlevels + 1. */
    s->levels[s->nlevels].p = s->cur.p;
    s->levels[s->nlevels].start = s->start;
    s->levels[s->nlevels].end = s->cur.end;
    s->nlevels++;
    return 0;
}

static int slice_enter(lua_State* L) {
    pb_SliceUD* s = check_slice(L, 1);
    if (lua_isnoneornil(L, 2) && lua_isnoneornil(L, 3)) {
        pb_Slice bytes, at = s->cur;
        if (!pb_readbytes(&at, &bytes)) return luaL_error(L, "bytes wireformat expected at offset %d", (int)(s->cur.p - s->start) + 1);
        s->cur.p = at.p; /* the outer level resumes after the bytes value */
        push_level(L, s);
        s->start = s->cur.p = bytes.p;
        s->cur.end = bytes.end;
    } else {
        size_t n = (size_t)(s->cur.end - s->start);
        lua_Integer i = luaL_optinteger(L, 2, 1), j = luaL_optinteger(L, 3, -1);
        if (i < 0) i += (lua_Integer)n + 1;
        if (j < 0) j += (lua_Integer)n + 1;
        if (i < 1) i = 1;
        if (j > (lua_Integer)n) j = (lua_Integer)n;
        if (j < i - 1) j = i - 1;
        push_level(L, s);
        s->cur.p = s->start + (i - 1);
        s->cur.end = s->start + j;
        s->start = s->cur.p;
    }
    lua_settop(L, 1);
    return 1;
}

static int slice_leave(lua_State* L) {
    pb_SliceUD* s = check_slice(L, 1);
    lua_Integer n = luaL_optinteger(L, 2, 1);
    if (n > (lua_Integer)s->nlevels + 1)
        return luaL_error(L, "level (%d) exceed max level %d", (int)n, (int)s->nlevels + 1);
    for (; n > 0 && s->nlevels > 0; --n) {
        const pb_SliceLevel* l = &s->levels[--s->nlevels];
        s->cur.p = l->p;
        s->start = l->start;
        s->cur.end = l->end;
    }
    lua_settop(L, 1);
    lua_pushinteger(L, (lua_Integer)s->nlevels + 1);
    return 2;
}

/* level() is the current depth (1 outermost); level(n) gives that level's cursor and
 * bounds as 1-based positions in the data. */
static int slice_level(lua_State* L) {
    pb_SliceUD* s = check_slice(L, 1);
    lua_Integer n;
    const char *p, *start, *end;
    if (lua_isnoneornil(L, 2)) {
        lua_pushinteger(L, (lua_Integer)s->nlevels + 1);
        return 1;
    }
    n = luaL_checkinteger(L, 2);
    /* Negative numbers count from the innermost level. With two saved levels, -1 becomes -1 + 4 =
       3, the current one. */
    if (n < 0) n += (lua_Integer)s->nlevels + 2;
    /* A depth that does not exist returns no values at all, not an error. */
    if (n < 1 || n > (lua_Integer)s->nlevels + 1) return 0;
    /* The current level lives in the slice itself; the array has only the outer ones. */
    if (n == (lua_Integer)s->nlevels + 1) {
        p = s->cur.p, start = s->start, end = s->cur.end;
    } else {
        const pb_SliceLevel* l = &s->levels[n - 1];
        p = l->p, start = l->start, end = l->end;
    }
    lua_pushinteger(L, (lua_Integer)(p - s->cur.base) + 1);
    lua_pushinteger(L, (lua_Integer)(start - s->cur.base) + 1);
    /* No 1 is added: end points just past the last byte, so the plain difference is already that
       byte's 1-based position. Start 3 and end 5 describe three bytes. */
    lua_pushinteger(L, (lua_Integer)(end - s->cur.base));
    return 3;
}

/* Reads one value by format character; 0 (pushing nothing) when the level is used up. A
 * value cut short or overlong is an error, at its 1-based position in the level. */
static int unpack_one(lua_State* L, const pb_LuaState* S, pb_Slice* s, const char* start, char f, int* arg) {
    uint64_t v;
    uint32_t u;
    pb_Slice bytes;
    int offset = (int)(s->p - start) + 1;
    if (f == 'c') {
        lua_Integer n = luaL_checkinteger(L, (*arg)++);
        if (s->p == s->end && n != 0) return 0;
        if (n < 0 || (size_t)n > pb_left(s)) return luaL_error(L, "invalid sub string at offset %d", offset);
        lua_pushlstring(L, s->p, (size_t)n);
        s->p += n;
        return 1;
    }
    if (!strchr("vijuIJUbdxyfqXYFst", f) || !f) return luaL_error(L, "invalid formater: '%c'", f);
    if (s->p == s->end) return 0;
    switch (f) {
        case 'v': case 'i': case 'u': case 'j': case 'J': case 'I': case 'U': case 'b':
            if (!pb_readvarint(s, &v)) return luaL_error(L, "invalid varint value at offset %d", offset);
            switch (f) {
                case 'i': lua_pushnumber(L, (int32_t)(uint32_t)v); break;
                case 'u': lua_pushnumber(L, (uint32_t)v); break;
                case 'j': lua_pushnumber(L, pb_unzigzag32((uint32_t)v)); break;
                case 'J': pb_pushint64(L, S, (uint64_t)pb_unzigzag64(v), 0); break;
                case 'U': pb_pushint64(L, S, v, 1); break;
                case 'b': lua_pushboolean(L, v != 0); break;
                default: pb_pushint64(L, S, v, 0);
            }
            return 1;
        case 'd': case 'x': case 'y': case 'f':
            if (!pb_readfixed32(s, &u)) return luaL_error(L, "invalid fixed32 value at offset %d", offset);
            if (f == 'f') lua_pushnumber(L, pb_bits_float(u));
            else if (f == 'y') lua_pushnumber(L, (int32_t)u);
            else lua_pushnumber(L, u);
            return 1;
        case 'q': case 'X': case 'Y': case 'F':
            if (!pb_readfixed64(s, &v)) return luaL_error(L, "invalid fixed64 value at offset %d", offset);
            if (f == 'F') lua_pushnumber(L, pb_bits_double(v));
            else pb_pushint64(L, S, v, f != 'Y');
            return 1;
        default: /* s, t */
            if (!pb_readbytes(s, &bytes)) return luaL_error(L, "invalid bytes value at offset %d", offset);
            lua_pushlstring(L, bytes.p, (size_t)(bytes.end - bytes.p));
            return 1;
    }
}

/* s:unpack(fmt, ...), or slice.unpack(bytes, fmt, ...) over a string or a buffer. */
static int slice_unpack(lua_State* L) {
    pb_SliceUD* s = (pb_SliceUD*)luaL_testudata(L, 1, PB_SLICE);
    pb_SliceUD view;
    const char* fmt = luaL_checkstring(L, 2);
    int arg = 3, count = 0;
    const pb_LuaState* S;
    if (!s) {
        size_t n;
        const char* p = pb_tobytes(L, 1, &n);
        if (!p) return luaL_argerror(L, 1, lua_pushfstring(L, "string/buffer/slice expected, got %s", luaL_typename(L, 1)));
        memset(&view, 0, sizeof view);
        view.cur = pb_slice(p, n);
        view.start = p;
        s = &view;
    }
    S = pb_pushstate(L);
    lua_pop(L, 1); /* the registry keeps it; no Lua code runs here */
    for (; *fmt; ++fmt) {
        luaL_checkstack(L, 2, "too many values to unpack");
        if (*fmt == ' ' || *fmt == '\t') continue;
        if (*fmt == '*' || *fmt == '+') {
            lua_Integer n = luaL_checkinteger(L, arg++);
            lua_Integer size = s->cur.end - s->start, pos = *fmt == '*' ? (n < 0 ? size + n + 1 : n) : (s->cur.p - s->start) + 1 + n;
            if (pos < 1) pos = 1;
            if (pos > size + 1) pos = size + 1;
            s->cur.p = s->start + (pos - 1);
            continue;
        }
        if (*fmt == '@') {
            lua_pushinteger(L, (lua_Integer)(s->cur.p - s->start) + 1);
            ++count;
            continue;
        }
        if (!unpack_one(L, S, &s->cur, s->start, *fmt, &arg)) {
            lua_pushnil(L); /* the level is used up */
            return count + 1;
        }
        ++count;
    }
    return count;
}

/* Empties the slice (its levels too); it stays usable. */
static int slice_delete(lua_State* L) {
    pb_SliceUD* s = check_slice(L, 1);
    lua_settop(L, 1);
    slice_set(L, 1, 2);
    free(s->levels);
    s->levels = NULL;
    s->cap = 0;
    return 1;
}

/* result and tohex take a slice (its unread part), or any bytes. */
static int slice_result(lua_State* L) { return pb_pushrange(L, 1); }
static int slice_tohex(lua_State* L) { return pb_pushhex(L, 1); }

static const luaL_Reg slice_methods[] = {
    {"new", slice_new}, {"reset", slice_reset}, {"unpack", slice_unpack}, {"enter", slice_enter},
    {"leave", slice_leave}, {"level", slice_level}, {"result", slice_result}, {"tohex", slice_tohex},
    {"len", slice_len}, {"delete", slice_delete}, {NULL, NULL}};

void pb_slicemeta(lua_State* L) {
    /* Works as pb_buffermeta does: the metatable is left on the stack and filled in once, although
       slice_new asks for it on each call. */
    if (luaL_newmetatable(L, PB_SLICE)) {
        lua_pushcfunction(L, slice_gc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, slice_len);
        lua_setfield(L, -2, "__len");
        lua_pushcfunction(L, slice_tostring);
        lua_setfield(L, -2, "__tostring");
        luaL_newlib(L, slice_methods);
        lua_setfield(L, -2, "__index");
    }
}

int luaopen_pb_slice(lua_State* L) {
    pb_slicemeta(L);
    lua_pop(L, 1);
    luaL_newlib(L, slice_methods);
    make_callable(L, slice_call);
    return 1;
}
