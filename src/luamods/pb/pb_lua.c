/* The `pb` module: schema loading and queries, encode/decode, pack/unpack, options,
 * defaults, hooks and the state. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pb.h"
#include "pb_state.h"

/* Binds the schema store and the codec to Lua. Functions that need a schema fetch the current
   state, a userdata held in the registry, look up the type name in it and hand both to the query,
   encode or decode code. Lua values that belong to a state live in its environment table: user
   defaults and hooks keyed by type address, plus built defaults and name strings that are thrown
   away when the schema or an option changes. Arguments keep fixed stack positions, and the state
   sits above them at an index taken right after it is pushed. */
#define PB_STATE_META "pb.State.meta"

/* Frees only what the state owns outside the Lua heap; the userdata block itself belongs to the
   collector. */
static int state_gc(lua_State* L) {
    pb_LuaState* S = (pb_LuaState*)lua_touserdata(L, 1);
    pb_schema_free(&S->schema);
    pb_buffer_free(&S->scratch);
    return 0;
}

/* Replaces the whole environment, so user defaults and hooks go along with the built tables. sidx
   must be an absolute index, because the new table is already on the stack when lua_setfenv uses
   it. */
static void reset_env(lua_State* L, int sidx) {
    int slot;
    lua_createtable(L, 4, 0);
    for (slot = PB_ENV_DEFAULTS; slot <= PB_ENV_NAMES; ++slot) {
        lua_newtable(L);
        lua_rawseti(L, -2, slot);
    }
    lua_setfenv(L, sidx);
}

/* Leaves just the slot's table on the stack: the environment beneath it is removed, so a caller
   has one value to pop. */
static void env_slot(lua_State* L, int sidx, int slot) {
    lua_getfenv(L, sidx);
    lua_rawgeti(L, -1, slot);
    lua_remove(L, -2);
}

/* Built default tables follow the schema and the options, the field name strings the
 * schema: dropped when they change. */
static void drop_built_defaults(lua_State* L, int sidx) {
    pb_LuaState* S = (pb_LuaState*)lua_touserdata(L, sidx);
    pb_schema_forgetaddresses(&S->schema);
    lua_getfenv(L, sidx);
    /* Fresh tables replace these two slots only; defaults and hooks set by the user stay in place. */
    lua_newtable(L);
    lua_rawseti(L, -2, PB_ENV_BUILTDEFAULTS);
    lua_newtable(L);
    lua_rawseti(L, -2, PB_ENV_NAMES);
    lua_pop(L, 1);
}

static pb_LuaState* new_state(lua_State* L) {
    pb_LuaState* S = (pb_LuaState*)lua_newuserdata(L, sizeof(pb_LuaState));
    /* Zeroing gives every option its 0 value and leaves the scratch buffer without a block. The
       metatable is attached only after this and the schema setup, so state_gc never runs on a
       half-built state. */
    memset(S, 0, sizeof *S);
    pb_schema_init(&S->schema);
    /* True only the first time in a Lua state; the metatable is pushed either way, so the
       lua_setmetatable below works for later states too. */
    if (luaL_newmetatable(L, PB_STATE_META)) {
        lua_pushcfunction(L, state_gc);
        lua_setfield(L, -2, "__gc");
        lua_pushliteral(L, PB_STATE);
        lua_setfield(L, -2, "__name");
    }
    lua_setmetatable(L, -2);
    reset_env(L, lua_gettop(L));
    return S;
}

/* Recognises a state by the identity of its metatable, so any other value gives NULL instead of an
   error. The stack is left as it was. */
static pb_LuaState* to_state(lua_State* L, int idx) {
    void* p = lua_touserdata(L, idx);
    int same;
    /* Without a metatable lua_getmetatable pushes nothing, so there is nothing to pop here. */
    if (!p || !lua_getmetatable(L, idx)) return NULL;
    /* Before the first state exists this pushes nil, which equals no metatable, and the answer is
       NULL. */
    luaL_getmetatable(L, PB_STATE_META);
    same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same ? (pb_LuaState*)p : NULL;
}

/* Pushes exactly one value, the current state, and creates it on first use. Callers rely on this
   when they take lua_gettop as the state's index. */
pb_LuaState* pb_pushstate(lua_State* L) {
    pb_LuaState* S;
    lua_getfield(L, LUA_REGISTRYINDEX, PB_STATE);
    if ((S = to_state(L, -1)) != NULL) return S;
    lua_pop(L, 1);
    S = new_state(L);
    /* One reference goes into the registry, the other stays on the stack for the caller. */
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, PB_STATE);
    return S;
}

/* Gives a view, not a copy: the pointer is good only while the value stays alive and, for a
   buffer, unchanged. Numbers are refused, although lua_tolstring would convert them. NULL means
   that the value holds no bytes at all. */
const char* pb_tobytes(lua_State* L, int idx, size_t* len) {
    switch (lua_type(L, idx)) {
        case LUA_TSTRING: return lua_tolstring(L, idx, len);
        case LUA_TUSERDATA: {
            pb_Buffer* b = (pb_Buffer*)luaL_testudata(L, idx, PB_BUFFER);
            pb_SliceUD* s;
            if (b) {
                *len = b->len;
                /* An empty buffer may have no block; "" keeps it apart from the NULL that stands
                   for a wrong type. */
                return b->data ? b->data : "";
            }
            if ((s = (pb_SliceUD*)luaL_testudata(L, idx, PB_SLICE)) != NULL) {
                *len = pb_left(&s->cur);
                return s->cur.p ? s->cur.p : "";
            }
            return NULL;
        }
        default: return NULL;
    }
}

static const char* check_bytes(lua_State* L, int idx, size_t* len) {
    const char* p = pb_tobytes(L, idx, len);
    if (!p) luaL_typerror(L, idx, "string");
    return p;
}

/* The schema may not change while an encode or decode reads it (from inside a hook). */
static pb_LuaState* state_to_change(lua_State* L) {
    pb_LuaState* S = pb_pushstate(L);
    if (S->inuse) luaL_error(L, "can not change the schema inside an encode or decode");
    return S;
}

/* Raises an error for an unknown type, unlike opt_type, so callers can use the result without a
   test. */
static const pb_Type* check_type(lua_State* L, pb_LuaState* S, int idx) {
    size_t n;
    const char* name = luaL_checklstring(L, idx, &n);
    const pb_Type* t = pb_schema_find(&S->schema, name, n);
    if (!t) luaL_argerror(L, idx, lua_pushfstring(L, "type '%s' does not exists", name));
    return t;
}

/* A name that is not in the schema gives NULL, which the queries turn into an empty result. An
   argument that can not be read as a string still raises an error. */
static const pb_Type* opt_type(lua_State* L, pb_LuaState* S, int idx) {
    size_t n;
    const char* name = luaL_checklstring(L, idx, &n);
    return pb_schema_find(&S->schema, name, n);
}

/* ---- loading ---- */

static int load_bytes(lua_State* L, const char* data, size_t len) {
    pb_LuaState* S = state_to_change(L);
    int sidx = lua_gettop(L);
    size_t stop = 0;
    int r = pb_schema_load(&S->schema, data, len, &stop);
    if (r < 0) return luaL_error(L, "out of memory");
    /* Done whether r is 0 or positive, so built tables never outlive a load attempt that returned. */
    drop_built_defaults(L, sidx);
    lua_pushboolean(L, r);
    /* stop counts from 0 and Lua positions from 1: an offset of 0 is returned as 1. */
    lua_pushnumber(L, (lua_Number)stop + 1);
    return 2;
}

static int Lload(lua_State* L) {
    size_t len;
    const char* data = check_bytes(L, 1, &len);
    return load_bytes(L, data, len);
}

static int Lloadfile(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    FILE* f = fopen(path, "rb");
    luaL_Buffer b;
    size_t n;
    if (!f) {
        /* Kept before the pushes below, which may change errno. */
        int e = errno;
        lua_pushnil(L);
        lua_pushfstring(L, "%s: %s", path, strerror(e));
        lua_pushinteger(L, e);
        return 3;
    }
    luaL_buffinit(L, &b);
    do {
        char* p = luaL_prepbuffer(&b);
        n = fread(p, 1, LUAL_BUFFERSIZE, f);
        luaL_addsize(&b, n);
    } while (n == LUAL_BUFFERSIZE);
    /* Closed before load_bytes, which can raise an error and would then skip the close. */
    fclose(f);
    luaL_pushresult(&b);
    {
        size_t len;
        /* The string stays on the stack below the state, which keeps data valid during the load. */
        const char* data = lua_tolstring(L, -1, &len);
        return load_bytes(L, data, len);
    }
}

static int Lclear(lua_State* L) {
    lua_settop(L, 2); /* the state goes above the arguments */
    pb_LuaState* S = state_to_change(L);
    int sidx = lua_gettop(L);
    pb_Type* t;
    /* With no type named, everything goes, including user defaults and hooks: their keys are type
       addresses, which mean nothing once the types are gone. */
    if (lua_isnoneornil(L, 1)) {
        pb_schema_clear(&S->schema);
        reset_env(L, sidx);
        pb_schema_forgetaddresses(&S->schema);
        return 0;
    }
    /* Clearing an unknown type does nothing and is no error. */
    if (!(t = (pb_Type*)opt_type(L, S, 1))) return 0;
    if (lua_isnoneornil(L, 2)) {
        int slot;
        pb_type_clear(t);
        /* Removes this type's entries from the slots that the user fills; the built tables are
           replaced as a whole at the end. */
        for (slot = PB_ENV_DEFAULTS; slot <= PB_ENV_ENCHOOKS; ++slot) {
            env_slot(L, sidx, slot);
            lua_pushlightuserdata(L, t);
            lua_pushnil(L);
            lua_rawset(L, -3);
            lua_pop(L, 1);
        }
    } else {
        const pb_Field* f;
        /* Tests the real type, so the string "1" is looked up as a name and only a number as a
           field number. */
        if (lua_type(L, 2) == LUA_TNUMBER) {
            f = pb_type_fieldbynumber(t, (int32_t)lua_tointeger(L, 2));
        } else {
            size_t n;
            const char* name = luaL_checklstring(L, 2, &n);
            f = pb_type_field(t, name, n);
        }
        if (f) pb_type_removefield(t, f);
    }
    drop_built_defaults(L, sidx);
    return 0;
}

/* ---- encode / decode ---- */

static int Lencode(lua_State* L) {
    lua_settop(L, 3); /* the state goes above the arguments */
    pb_LuaState* S = pb_pushstate(L);
    int sidx = lua_gettop(L);
    const pb_Type* t = check_type(L, S, 1);
    pb_Buffer* out = lua_isnoneornil(L, 3) ? NULL : (pb_Buffer*)luaL_checkudata(L, 3, PB_BUFFER);
    /* With encode hooks enabled the value may be something other than a table at this point, so
       the check applies only when they are off. */
    if (!S->enchooks) luaL_checktype(L, 2, LUA_TTABLE);
    /* The caller's own buffer is filled and returned, and no Lua string is made. */
    if (out) {
        pb_encode(L, S, sidx, t, 2, out);
        lua_pushvalue(L, 3);
        return 1;
    }
    /* One scratch buffer is reused between calls. The busy flag keeps an encode started from an
       encode hook from overwriting the bytes of the outer one. */
    if (!S->scratch_busy) {
        S->scratch_busy = 1;
        S->scratch.len = 0;
        pb_encode(L, S, sidx, t, 2, &S->scratch);
        S->scratch_busy = 0;
        /* Copies the bytes, so the scratch block can be reused or freed afterwards. */
        lua_pushlstring(L, S->scratch.data ? S->scratch.data : "", S->scratch.len);
        /* Applies above 1048576 bytes of capacity; smaller blocks are kept for the next call. */
        if (S->scratch.cap > 1 << 20) pb_buffer_free(&S->scratch); /* keep no large block around */
        return 1;
    }
    out = pb_newbuffer(L); /* an encode inside an encode hook */
    pb_encode(L, S, sidx, t, 2, out);
    lua_pushlstring(L, out->data ? out->data : "", out->len);
    return 1;
}

static int Ldecode(lua_State* L) {
    lua_settop(L, 3); /* the state goes above the arguments */
    pb_LuaState* S = pb_pushstate(L);
    int sidx = lua_gettop(L);
    const pb_Type* t = check_type(L, S, 1);
    size_t len = 0;
    const char* data = lua_isnoneornil(L, 2) ? "" : check_bytes(L, 2, &len);
    if (!lua_isnoneornil(L, 3)) {
        luaL_checktype(L, 3, LUA_TTABLE);
        lua_pushvalue(L, 3);
    } else {
        lua_createtable(L, 0, (int)t->nfields);
    }
    pb_decode(L, S, sidx, t, pb_slice(data, len), 1);
    return 1;
}

/* pack(T, v...) -> string; pack(T, buffer, v...) appends to the buffer and returns it. */
static int Lpack(lua_State* L) {
    pb_LuaState* S = pb_pushstate(L);
    int sidx = lua_gettop(L);
    const pb_Type* t = check_type(L, S, 1);
    pb_Buffer* out = (pb_Buffer*)luaL_testudata(L, 2, PB_BUFFER);
    int first = out ? 3 : 2;
    if (out) {
        pb_pack(L, S, sidx, t, first, sidx - first, out);
        lua_pushvalue(L, 2);
        return 1;
    }
    out = pb_newbuffer(L);
    pb_pack(L, S, sidx, t, first, sidx - first, out);
    lua_pushlstring(L, out->data ? out->data : "", out->len);
    return 1;
}

static int Lunpack(lua_State* L) {
    lua_settop(L, 2); /* the state goes above the arguments */
    pb_LuaState* S = pb_pushstate(L);
    int sidx = lua_gettop(L), tidx;
    const pb_Type* t = check_type(L, S, 1);
    size_t len, i;
    const char* data = check_bytes(L, 2, &len);
    lua_newtable(L);
    pb_decode(L, S, sidx, t, pb_slice(data, len), 0); /* the values, not what T's hook makes of them */
    tidx = lua_gettop(L);
    luaL_checkstack(L, (int)t->nfields, "too many fields to unpack");
    for (i = 0; i < t->nfields; ++i) {
        if (lua_istable(L, tidx)) {
            lua_pushlstring(L, t->sorted[i]->name, t->sorted[i]->namelen);
            lua_rawget(L, tidx);
        } else {
            lua_pushnil(L);
        }
    }
    return (int)t->nfields;
}

/* ---- queries ---- */

static void push_kind(lua_State* L, const pb_Type* t) {
    lua_pushstring(L, t->is_enum ? "enum" : t->is_map ? "map" : "message");
}

static int push_type(lua_State* L, const pb_Type* t) {
    lua_pushlstring(L, t->name, t->namelen);
    lua_pushstring(L, t->basename);
    push_kind(L, t);
    return 3;
}

/* The iterator of types(): (state, name) -> the type after that name, the first for nil,
 * nothing after an unknown name. The upvalue remembers where the last call stopped. */
static int next_type(lua_State* L) {
    pb_LuaState* S = pb_pushstate(L);
    size_t i = 0;
    if (!lua_isnoneornil(L, 2)) {
        size_t n, hint = (size_t)lua_tointeger(L, lua_upvalueindex(1));
        const char* name = luaL_checklstring(L, 2, &n);
        const pb_Type* prev = pb_schema_find(&S->schema, name, n);
        if (!prev) return 0;
        if (hint == 0 || hint > S->schema.ntypes || S->schema.list[hint - 1] != prev)
            for (hint = 0; hint < S->schema.ntypes && S->schema.list[hint] != prev; ++hint) {}
        else
            --hint;
        i = hint + 1;
    }
    for (; i < S->schema.ntypes; ++i) {
        const pb_Type* t = S->schema.list[i];
        if (!t->defined) continue;
        lua_pushinteger(L, (lua_Integer)i + 1);
        lua_replace(L, lua_upvalueindex(1));
        return push_type(L, t);
    }
    return 0;
}

static int Ltypes(lua_State* L) {
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, next_type, 1);
    return 1;
}

static int Ltype(lua_State* L) {
    lua_settop(L, 1); /* the state goes above the arguments */
    pb_LuaState* S = pb_pushstate(L);
    const pb_Type* t = opt_type(L, S, 1);
    return t ? push_type(L, t) : 0;
}

static int push_field(lua_State* L, pb_LuaState* S, const pb_Field* f) {
    lua_pushlstring(L, f->name, f->namelen);
    lua_pushinteger(L, f->number);
    /* Fields of a message or enum type report the name of that type, others the name of the scalar
       type. */
    if (f->sub) lua_pushlstring(L, f->sub->name, f->sub->namelen);
    else lua_pushstring(L, pb_typename(f->type));
    /* When there is no default, nil holds the place so that the label stays the fourth value after
       the name's position. */
    if (!pb_pushdefault(L, S, f)) lua_pushnil(L);
    /* packed is tested before repeated, so a field with both flags is reported as "packed". */
    lua_pushstring(L, f->packed ? "packed" : f->repeated ? "repeated" : "optional");
    /* A negative index means that the field is in no oneof. Others return two more values, the
       oneof's name and its index. */
    if (f->oneof < 0) return 5;
    lua_pushstring(L, f->owner->oneofs[f->oneof]);
    lua_pushinteger(L, f->oneof);
    return 7;
}

static int push_value(lua_State* L, const pb_EnumValue* v) {
    lua_pushlstring(L, v->name, v->namelen);
    lua_pushinteger(L, v->number);
    return 2;
}

/* The closure keeps the type's name rather than its address and looks it up at each step, so a
   schema cleared in the middle of a loop ends the loop instead of leaving a stale pointer. */
static int next_field(lua_State* L) {
    pb_LuaState* S = pb_pushstate(L);
    size_t n, i = (size_t)lua_tointeger(L, lua_upvalueindex(2));
    const char* name = lua_tolstring(L, lua_upvalueindex(1), &n);
    const pb_Type* t = pb_schema_find(&S->schema, name, n);
    if (!t || i >= (t->is_enum ? t->nvalues : t->nfields)) return 0;
    lua_pushinteger(L, (lua_Integer)i + 1);
    lua_replace(L, lua_upvalueindex(2));
    /* Enums walk their values and give name and number; other types walk their fields in the order
       of t->fields. */
    return t->is_enum ? push_value(L, &t->values[i]) : push_field(L, S, t->fields[i]);
}

static int Lfields(lua_State* L) {
    lua_settop(L, 1); /* the state goes above the arguments */
    pb_LuaState* S = pb_pushstate(L);
    const pb_Type* t = opt_type(L, S, 1);
    if (!t) return 0;
    /* Uses the name stored in the type, not the argument as it was written. */
    lua_pushlstring(L, t->name, t->namelen);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, next_field, 2);
    return 1;
}

static int Lfield(lua_State* L) {
    lua_settop(L, 2); /* the state goes above the arguments */
    pb_LuaState* S = pb_pushstate(L);
    const pb_Type* t = opt_type(L, S, 1);
    if (!t) return 0;
    /* For an enum, a name or a number finds the same pair of name and number; for other types the
       key selects a field. */
    if (t->is_enum) {
        const pb_EnumValue* v;
        if (lua_type(L, 2) == LUA_TNUMBER) {
            v = pb_enum_bynumber(t, (int32_t)lua_tointeger(L, 2));
        } else {
            size_t n;
            const char* name = luaL_checklstring(L, 2, &n);
            v = pb_enum_byname(t, name, n);
        }
        return v ? push_value(L, v) : 0;
    } else {
        const pb_Field* f;
        if (lua_type(L, 2) == LUA_TNUMBER) {
            f = pb_type_fieldbynumber(t, (int32_t)lua_tointeger(L, 2));
        } else {
            size_t n;
            const char* name = luaL_checklstring(L, 2, &n);
            f = pb_type_field(t, name, n);
        }
        return f ? push_field(L, S, f) : 0;
    }
}

/* Translates in both directions: a number gives the name and a name gives the number. An unknown
   type, a type that is not an enum or an unknown value gives no result. */
static int Lenum(lua_State* L) {
    lua_settop(L, 2); /* the state goes above the arguments */
    pb_LuaState* S = pb_pushstate(L);
    const pb_Type* t = opt_type(L, S, 1);
    const pb_EnumValue* v;
    if (!t || !t->is_enum) return 0;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        if (!(v = pb_enum_bynumber(t, (int32_t)lua_tointeger(L, 2)))) return 0;
        lua_pushlstring(L, v->name, v->namelen);
    } else {
        size_t n;
        const char* name = luaL_checklstring(L, 2, &n);
        if (!(v = pb_enum_byname(t, name, n))) return 0;
        lua_pushinteger(L, v->number);
    }
    return 1;
}

/* ---- defaults and hooks ---- */

/* A type of the schema for defaults and hooks, which name no other errors. */
static const pb_Type* find_type(lua_State* L, pb_LuaState* S, int idx) {
    const pb_Type* t = opt_type(L, S, idx);
    if (!t) luaL_argerror(L, idx, "type not found");
    return t;
}

/* "*array"/"*arr" and "*map": the metatables of decoded arrays and maps. Asked for, one is
 * made when there is none; set, the old one (or nil) is returned. */
static int container_defaults(lua_State* L, int sidx, const char* slot, int set) {
    env_slot(L, sidx, PB_ENV_DEFAULTS);
    lua_getfield(L, -1, slot);
    if (set) {
        lua_pushvalue(L, 2);
        lua_setfield(L, -3, slot);
    } else if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, slot);
    }
    return 1;
}

static int Ldefaults(lua_State* L) {
    int set = lua_gettop(L) >= 2;
    pb_LuaState* S = pb_pushstate(L);
    int sidx = lua_gettop(L);
    size_t n;
    const char* name = luaL_checklstring(L, 1, &n);
    const pb_Type* t;
    if (set && !lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
    if (strcmp(name, "*array") == 0 || strcmp(name, "*arr") == 0) return container_defaults(L, sidx, "*array", set);
    if (strcmp(name, "*map") == 0) return container_defaults(L, sidx, "*map", set);
    t = find_type(L, S, 1);
    if (!set) {
        pb_pushdefaults(L, S, sidx, t);
        return 1;
    }
    pb_pushdefaults(L, S, sidx, t); /* the table in effect until now */
    env_slot(L, sidx, PB_ENV_DEFAULTS);
    lua_pushlightuserdata(L, (void*)t);
    lua_pushvalue(L, 2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return 1;
}

static int set_hook(lua_State* L, int slot) {
    int set = lua_gettop(L) >= 2;
    pb_LuaState* S = pb_pushstate(L);
    int sidx = lua_gettop(L);
    const pb_Type* t = find_type(L, S, 1);
    if (set && !lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
    env_slot(L, sidx, slot);
    lua_pushlightuserdata(L, (void*)t);
    lua_rawget(L, -2);
    if (set) {
        lua_pushlightuserdata(L, (void*)t);
        lua_pushvalue(L, 2);
        lua_rawset(L, -4);
    }
    return 1;
}

static int Lhook(lua_State* L) { return set_hook(L, PB_ENV_HOOKS); }
static int Lencode_hook(lua_State* L) { return set_hook(L, PB_ENV_ENCHOOKS); }

/* ---- options and state ---- */

static int Loption(lua_State* L) {
    lua_settop(L, 1); /* the state goes above the arguments */
    pb_LuaState* S = pb_pushstate(L);
    int sidx = lua_gettop(L);
    const char* o = luaL_checkstring(L, 1);
    /* Built anew at each call, since the entries point into the fields of the current state.
       Options that share a field exclude one another: the last one set wins. */
    struct { const char* name; int* field; int value; } options[] = {
        {"enum_as_name", &S->enum_as_value, 0},
        {"enum_as_value", &S->enum_as_value, 1},
        {"int64_as_number", &S->int64_mode, PB_INT64_NUMBER},
        {"int64_as_string", &S->int64_mode, PB_INT64_STRING},
        {"int64_as_hexstring", &S->int64_mode, PB_INT64_HEX},
        {"auto_default_values", &S->default_mode, PB_DEFAULTS_AUTO},
        {"no_default_values", &S->default_mode, PB_DEFAULTS_NONE},
        {"use_default_values", &S->default_mode, PB_DEFAULTS_COPY},
        {"use_default_metatable", &S->default_mode, PB_DEFAULTS_METATABLE},
        {"enable_hooks", &S->hooks, 1},
        {"disable_hooks", &S->hooks, 0},
        {"enable_enchooks", &S->enchooks, 1},
        {"disable_enchooks", &S->enchooks, 0},
        {"encode_default_values", &S->encode_default_values, 1},
        {"no_encode_default_values", &S->encode_default_values, 0},
        {"decode_default_array", &S->decode_default_array, 1},
        {"no_decode_default_array", &S->decode_default_array, 0},
        {"decode_default_message", &S->decode_default_message, 1},
        {"no_decode_default_message", &S->decode_default_message, 0},
        {"encode_order", &S->encode_order, 1},
        {"no_encode_order", &S->encode_order, 0},
    };
    size_t i;
    for (i = 0; i < sizeof options / sizeof options[0]; ++i) {
        if (strcmp(o, options[i].name) != 0) continue;
        /* Setting an option to the value it already has keeps the built default tables. */
        if (*options[i].field != options[i].value) {
            *options[i].field = options[i].value;
            drop_built_defaults(L, sidx);
        }
        return 0;
    }
    return luaL_argerror(L, 1, "invalid option");
}

static int Lstate(lua_State* L) {
    int set = lua_gettop(L) > 0;
    /* Checked before the registry is touched, so a wrong argument leaves the current state in
       place. */
    if (set && !lua_isnil(L, 1) && !to_state(L, 1)) luaL_typerror(L, 1, PB_STATE);
    lua_getfield(L, LUA_REGISTRYINDEX, PB_STATE);
    if (!to_state(L, -1)) {
        lua_pop(L, 1);
        /* Asking creates the state when there is none; replacing reports nil as the previous one
           instead of creating a state just to return it. */
        if (!set) pb_pushstate(L);
        else lua_pushnil(L);
    }
    if (set) {
        lua_pushvalue(L, 1);
        /* Storing nil empties the registry entry, and the next pb_pushstate then makes a fresh
           state. The returned old state can be put back later. */
        lua_setfield(L, LUA_REGISTRYINDEX, PB_STATE);
    }
    return 1;
}

/* ---- bytes helpers ---- */

/* The i..j range (1-based, negative from the end, as string.sub) of n bytes. */
static void byte_range(lua_State* L, int idx, size_t n, size_t* from, size_t* to) {
    lua_Integer i = luaL_optinteger(L, idx, 1), j = luaL_optinteger(L, idx + 1, -1);
    /* With n = 5 and i = -3, i becomes 3; j = -1 becomes 5. The result is from = 2 and to = 5, the
       last three bytes. */
    if (i < 0) i += (lua_Integer)n + 1;
    if (j < 0) j += (lua_Integer)n + 1;
    if (i < 1) i = 1;
    /* The end is exclusive and counts from 0, so it equals the 1-based j. When j is less than i,
       to is set to from and the range is empty. */
    if (j > (lua_Integer)n) j = (lua_Integer)n;
    *from = (size_t)i - 1;
    *to = j >= i ? (size_t)j : *from;
}

/* Expects the range at idx + 1 and idx + 2, both optional, so the same code serves a plain
   function and one with its arguments further up. */
int pb_pushhex(lua_State* L, int idx) {
    size_t len, from, to, k;
    const char* p = check_bytes(L, idx, &len);
    luaL_Buffer b;
    byte_range(L, idx + 1, len, &from, &to);
    luaL_buffinit(L, &b);
    for (k = from; k < to; ++k) {
        /* Room for two digits, a space and the terminator. */
        char hex[4];
        /* The last byte gets no space: bytes 10 and 255 give "0A FF". The cast to unsigned char
           keeps 255 from being printed as a negative int. */
        snprintf(hex, sizeof hex, k + 1 < to ? "%02X " : "%02X", (unsigned char)p[k]);
        luaL_addstring(&b, hex);
    }
    luaL_pushresult(&b);
    return 1;
}

int pb_pushrange(lua_State* L, int idx) {
    size_t len, from, to;
    const char* p = check_bytes(L, idx, &len);
    byte_range(L, idx + 1, len, &from, &to);
    lua_pushlstring(L, p + from, to - from);
    return 1;
}

static int Ltohex(lua_State* L) { return pb_pushhex(L, 1); }
static int Lresult(lua_State* L) { return pb_pushrange(L, 1); }

static int Lfromhex(lua_State* L) {
    size_t len, k;
    const char* p = luaL_checklstring(L, 1, &len);
    luaL_Buffer b;
    /* Holds the first digit of a pair, or -1 when none is waiting. */
    int high = -1;
    luaL_buffinit(L, &b);
    for (k = 0; k < len; ++k) {
        int c = (unsigned char)p[k], d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        /* Skipping leaves high alone, so "4 1" gives the same byte as "41". */
        if (d < 0) continue; /* separators */
        if (high < 0) {
            high = d;
        } else {
            /* The digits 4 and 1 give 4 * 16 + 1 = 65. A single digit left at the end adds no
               byte. */
            luaL_addchar(&b, (char)(high << 4 | d));
            high = -1;
        }
    }
    luaL_pushresult(&b);
    return 1;
}

/* Format characters of pb.buffer/pb.slice for each field type. */
static const char type_formats[PB_TYPECOUNT] = {0, 'F', 'f', 'I', 'U', 'i', 'X', 'x', 'b', 't', 'g', 'S', 's', 'u', 'v', 'y', 'Y', 'j', 'J'};

/* typefmt(type number) -> format char, type name; typefmt(format char) -> type name, number;
 * typefmt(type or wire type name) -> format char, number ('!' for a name that is neither);
 * typefmt(a loaded type) -> "message" or "enum", number. */
static int Ltypefmt(lua_State* L) {
    static const char wire_formats[] = {'v', 'q', 's', '!', '!', 'd'};
    size_t n;
    int type = 0, i;
    const char* s;
    pb_LuaState* S;
    const pb_Type* t;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        type = (int)lua_tointeger(L, 1);
        if (type <= 0 || type >= PB_TYPECOUNT) return 0;
        lua_pushfstring(L, "%c", type_formats[type]);
        lua_pushstring(L, pb_typename(type));
        return 2;
    }
    s = luaL_checklstring(L, 1, &n);
    if (n == 1) {
        for (i = 1; i < PB_TYPECOUNT; ++i)
            if (type_formats[i] == s[0]) {
                lua_pushstring(L, pb_typename(i));
                lua_pushinteger(L, i);
                return 2;
            }
        return 0;
    }
    if ((type = pb_typebyname(s, n)) != 0) {
        lua_pushfstring(L, "%c", type_formats[type]);
        lua_pushinteger(L, type);
        return 2;
    }
    for (i = 0; i < (int)sizeof wire_formats; ++i)
        if (strlen(pb_wirename(i)) == n && memcmp(pb_wirename(i), s, n) == 0) {
            lua_pushfstring(L, "%c", wire_formats[i]);
            lua_pushinteger(L, i);
            return 2;
        }
    S = pb_pushstate(L);
    lua_pop(L, 1);
    if ((t = pb_schema_find(&S->schema, s, n)) != NULL) {
        lua_pushstring(L, t->is_enum ? "enum" : "message");
        lua_pushinteger(L, t->is_enum ? PB_ENUM : PB_MESSAGE);
        return 2;
    }
    lua_pushliteral(L, "!");
    return 1;
}

int luaopen_pb(lua_State* L) {
    static const luaL_Reg functions[] = {
        {"load", Lload}, {"loadfile", Lloadfile}, {"clear", Lclear}, {"encode", Lencode}, {"decode", Ldecode},
        {"pack", Lpack}, {"unpack", Lunpack}, {"types", Ltypes}, {"type", Ltype}, {"fields", Lfields},
        {"field", Lfield}, {"enum", Lenum}, {"defaults", Ldefaults}, {"hook", Lhook}, {"encode_hook", Lencode_hook},
        {"option", Loption}, {"state", Lstate}, {"tohex", Ltohex}, {"fromhex", Lfromhex}, {"result", Lresult},
        {"typefmt", Ltypefmt}, {NULL, NULL}};
    luaL_newlib(L, functions);
    return 1;
}

/* Puts the open functions into package.preload, so that require finds these modules without
   searching for files and runs each one when it is first asked for. */
void pb_preload(lua_State* L) {
    static const luaL_Reg modules[] = {
        {"pb.io", luaopen_pb_io}, {"pb.conv", luaopen_pb_conv}, {"pb.buffer", luaopen_pb_buffer}, {"pb.slice", luaopen_pb_slice}, {NULL, NULL}};
    const luaL_Reg* m;
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    for (m = modules; m->name; ++m) {
        lua_pushcfunction(L, m->func);
        lua_setfield(L, -2, m->name);
    }
    lua_pop(L, 2);
}
