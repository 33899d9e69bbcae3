/* The per-VM "pb.State": the schema, the options, and the Lua values tied to types
 * (default tables, hooks), plus the codec between Lua tables and protobuf bytes. */
#ifndef QB_PB_STATE_H
#define QB_PB_STATE_H

#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>

#include "pb_schema.h"
#include "pb_wire.h"

#define PB_STATE "pb.State"
#define PB_BUFFER "pb.Buffer"
#define PB_SLICE "pb.Slice"

/* Nesting beyond this many messages is refused, in decoding and encoding alike. */
#define PB_MAX_DEPTH 100

enum { PB_INT64_NUMBER, PB_INT64_STRING, PB_INT64_HEX };
enum { PB_DEFAULTS_AUTO, PB_DEFAULTS_NONE, PB_DEFAULTS_COPY, PB_DEFAULTS_METATABLE };

/* Slots of the state's environment table. */
enum { PB_ENV_DEFAULTS = 1, PB_ENV_BUILTDEFAULTS, PB_ENV_HOOKS, PB_ENV_ENCHOOKS, PB_ENV_NAMES };

typedef struct pb_LuaState {
    pb_Schema schema;
    int inuse; /* encodes and decodes running (hooks may call back in) */
    int enum_as_value;
    int int64_mode;
    int default_mode;
    int hooks, enchooks;
    int encode_default_values, decode_default_array, decode_default_message, encode_order;
    pb_Buffer scratch; /* the encode buffer, when no other encode is using it */
    int scratch_busy;
} pb_LuaState;

/* The slice userdata: a cursor inside nested levels of one string. */
typedef struct pb_SliceLevel {
    const char *p, *start, *end;
} pb_SliceLevel;

typedef struct pb_SliceUD {
    pb_Slice cur;          /* p = cursor, end = end of the current level, base = start of the data */
    const char* start;     /* start of the current level */
    pb_SliceLevel* levels; /* the outer levels, innermost last */
    size_t nlevels, cap;
} pb_SliceUD;

/* The current state, made when there is none; pushed on the stack too. */
pb_LuaState* pb_pushstate(lua_State* L);

/* Bytes of a string, pb.Buffer or pb.Slice (its unread part); NULL for other values. */
const char* pb_tobytes(lua_State* L, int idx, size_t* len);

/* Pushes a 64-bit value in the state's int64 mode. */
void pb_pushint64(lua_State* L, const pb_LuaState* S, uint64_t v, int is_unsigned);
/* Reads an integer from a number or a "[#][-]dec|0xhex" string: PB_INT_OK, or why not. */
enum { PB_INT_OK = 0, PB_INT_NOTNUMBER, PB_INT_BADTEXT, PB_INT_RANGE };
int pb_toint64(lua_State* L, int idx, uint64_t* out);

/* The codec; the state is at stack index `sidx`. */
void pb_encode(lua_State* L, pb_LuaState* S, int sidx, const pb_Type* t, int value, pb_Buffer* b);
/* Values at first..first+n-1 for the fields in number order. */
void pb_pack(lua_State* L, pb_LuaState* S, int sidx, const pb_Type* t, int first, int n, pb_Buffer* b);
/* Fills the table on top; top_hook 0 skips the decode hook of t itself (not of its parts). */
void pb_decode(lua_State* L, pb_LuaState* S, int sidx, const pb_Type* t, pb_Slice s, int top_hook);
/* A new pb.Buffer userdata, pushed. */
pb_Buffer* pb_newbuffer(lua_State* L);
void pb_buffermeta(lua_State* L);
void pb_slicemeta(lua_State* L);

/* Pushes the default table of a type (built on first use). */
void pb_pushdefaults(lua_State* L, pb_LuaState* S, int sidx, const pb_Type* t);
/* Pushes a field's default value; returns 0 (pushing nothing) when it has none. */
int pb_pushdefault(lua_State* L, pb_LuaState* S, const pb_Field* f);

#endif
