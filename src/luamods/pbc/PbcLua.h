#pragma once
struct lua_State;

// The protobuf.c module: the environment, reader, writer and pattern functions that the
// shipped protobuf.lua builds its API on.
extern "C" int luaopen_protobuf_c(lua_State* L);
