/* pb.conv (a value and its wire form: int32 sign-extended to 64 bits, uint32 as its 32 bits, sint32
 * and sint64 zigzagged, float and double as their IEEE bits) and pb.io (whole files and
 * the standard streams, in binary). */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "pb.h"
#include "pb_state.h"

static uint64_t conv_integer(lua_State* L, int arg) {
    uint64_t v = 0;
    switch (pb_toint64(L, arg, &v)) {
        case PB_INT_NOTNUMBER: luaL_argerror(L, arg, lua_pushfstring(L, "number/string expected, got %s", luaL_typename(L, arg))); break;
        case PB_INT_BADTEXT: luaL_argerror(L, arg, lua_pushfstring(L, "integer format error: '%s'", lua_tostring(L, arg))); break;
        case PB_INT_RANGE: luaL_argerror(L, arg, "number has no integer representation"); break;
    }
    return v;
}

/* The state is popped so that the result stands alone on the stack top; S stays valid because the
   registry still holds the userdata. */
static int push64(lua_State* L, uint64_t v, int is_unsigned) {
    pb_LuaState* S = pb_pushstate(L);
    lua_pop(L, 1);
    pb_pushint64(L, S, v, is_unsigned);
    return 1;
}

/* The int32 as it travels: sign-extended to 64 bits, shown in the int64 mode. */
static int Lencode_int32(lua_State* L) { return push64(L, (uint64_t)(int64_t)(int32_t)(uint32_t)conv_integer(L, 1), 1); }
static int Ldecode_int32(lua_State* L) { lua_pushnumber(L, (int32_t)(uint32_t)conv_integer(L, 1)); return 1; }
static int Lencode_uint32(lua_State* L) { lua_pushnumber(L, (uint32_t)conv_integer(L, 1)); return 1; }
static int Lencode_sint32(lua_State* L) { lua_pushnumber(L, (double)pb_zigzag32((int32_t)(uint32_t)conv_integer(L, 1))); return 1; }
static int Ldecode_sint32(lua_State* L) { lua_pushnumber(L, pb_unzigzag32((uint32_t)conv_integer(L, 1))); return 1; }
static int Lencode_sint64(lua_State* L) { return push64(L, pb_zigzag64((int64_t)conv_integer(L, 1)), 1); }
static int Ldecode_sint64(lua_State* L) { return push64(L, (uint64_t)pb_unzigzag64(conv_integer(L, 1)), 0); }
static int Lencode_float(lua_State* L) { lua_pushnumber(L, pb_float_bits((float)luaL_checknumber(L, 1))); return 1; }
static int Ldecode_float(lua_State* L) { lua_pushnumber(L, pb_bits_float((uint32_t)conv_integer(L, 1))); return 1; }
static int Lencode_double(lua_State* L) { return push64(L, pb_double_bits(luaL_checknumber(L, 1)), 1); }
static int Ldecode_double(lua_State* L) { lua_pushnumber(L, pb_bits_double(conv_integer(L, 1))); return 1; }

int luaopen_pb_conv(lua_State* L) {
    /* decode_uint32 shares the encoder because both directions just keep the low 32 bits. */
    static const luaL_Reg functions[] = {
        {"encode_int32", Lencode_int32}, {"decode_int32", Ldecode_int32}, {"encode_uint32", Lencode_uint32},
        {"decode_uint32", Lencode_uint32}, {"encode_sint32", Lencode_sint32}, {"decode_sint32", Ldecode_sint32},
        {"encode_sint64", Lencode_sint64}, {"decode_sint64", Ldecode_sint64}, {"encode_float", Lencode_float},
        {"decode_float", Ldecode_float}, {"encode_double", Lencode_double}, {"decode_double", Ldecode_double},
        {NULL, NULL}};
    luaL_newlib(L, functions);
    return 1;
}

static int io_failure(lua_State* L, const char* what) {
    /* Copied first, since the Lua calls below may change errno. */
    int e = errno;
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", what, strerror(e));
    lua_pushinteger(L, e);
    return 3;
}

/* read([path]): the whole file, or standard input. */
static int Lread(lua_State* L) {
    const char* path = luaL_optstring(L, 1, NULL);
    FILE* f = path ? fopen(path, "rb") : stdin;
    luaL_Buffer b;
    size_t n;
    int failed;
    if (!f) return io_failure(L, path);
    luaL_buffinit(L, &b);
    /* A short read means end of file or an error, so a file of exactly LUAL_BUFFERSIZE bytes takes
       a second read that returns 0. */
    do {
        char* p = luaL_prepbuffer(&b);
        n = fread(p, 1, LUAL_BUFFERSIZE, f);
        luaL_addsize(&b, n);
    } while (n == LUAL_BUFFERSIZE);
    /* Asked before fclose, after which f may no longer be used. */
    failed = ferror(f);
    if (f != stdin) fclose(f);
    if (failed) return io_failure(L, path ? path : "stdin");
    luaL_pushresult(&b);
    return 1;
}

static int write_all(lua_State* L, FILE* f, int first) {
    int i, top = lua_gettop(L);
    for (i = first; i <= top; ++i) {
        size_t n;
        const char* p = pb_tobytes(L, i, &n);
        if (!p) return luaL_typerror(L, i, "string");
        /* An empty value passes, as 0 bytes written equals n. */
        if (fwrite(p, 1, n, f) != n) return 0;
    }
    return 1;
}

/* write(...): the bytes to standard output. */
static int Lwrite(lua_State* L) {
    /* The flush makes errors in buffered output show up here. */
    if (!write_all(L, stdout, 1) || fflush(stdout) != 0) return io_failure(L, "stdout");
    lua_pushboolean(L, 1);
    return 1;
}

/* dump(path, ...): the bytes, as the whole new content of the file. */
static int Ldump(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    FILE* f;
    int ok;
    int i;
    /* Opening with "wb" empties the file, and a type error raised in write_all would leave f open. */
    for (i = 2; i <= lua_gettop(L); ++i) { /* check before the file is touched */
        size_t n;
        if (!pb_tobytes(L, i, &n)) return luaL_typerror(L, i, "string");
    }
    if (!(f = fopen(path, "wb"))) return io_failure(L, path);
    ok = write_all(L, f, 2);
    /* Closing writes out buffered bytes, so a full disk may be noticed only here. */
    if (fclose(f) != 0) ok = 0;
    if (!ok) return io_failure(L, path);
    lua_pushboolean(L, 1);
    return 1;
}

int luaopen_pb_io(lua_State* L) {
    static const luaL_Reg functions[] = {{"read", Lread}, {"write", Lwrite}, {"dump", Ldump}, {NULL, NULL}};
    luaL_newlib(L, functions);
    return 1;
}
