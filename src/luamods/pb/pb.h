/* The `pb` Lua library and its submodules (Lua 5.1 API). A host opens `pb` with
 * luaopen_pb and stores the table in package.loaded["pb"]; pb_preload places pb.io,
 * pb.conv, pb.buffer and pb.slice in package.preload. */
#ifndef QB_PB_H
#define QB_PB_H

#ifdef __cplusplus
extern "C" {
#endif

struct lua_State;

int luaopen_pb(struct lua_State* L);
int luaopen_pb_io(struct lua_State* L);
int luaopen_pb_conv(struct lua_State* L);
int luaopen_pb_buffer(struct lua_State* L);
int luaopen_pb_slice(struct lua_State* L);
void pb_preload(struct lua_State* L);

/* Helpers the submodules share: hex text and i..j ranges of bytes at idx (i, j at idx+1, idx+2). */
int pb_pushhex(struct lua_State* L, int idx);
int pb_pushrange(struct lua_State* L, int idx);

#ifdef __cplusplus
}
#endif
#endif
