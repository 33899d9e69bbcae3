#pragma once
struct lua_State;

// The sproto.core module: compiled schemas, encode/decode and 0-packing for scripts.
extern "C" int luaopen_sproto_core(lua_State* L);
