// protobuf.c over any bytes: as messages of descriptor.proto's own types (which every
// environment knows), through _decode and the readers, and as descriptor sets to register.
// Each gives a value, false or a Lua error, never a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "luamods/pbc/PbcLua.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>
#include <luajit-2.1/lualib.h>
}

namespace {

const char* const kSetup = R"(
package.path = QB_LUA_DIR .. "/?.lua"
c = require "protobuf.c"
protobuf = require "protobuf"
P = c._env_new()
G = c._gc(P)
local types = { "google.protobuf.FileDescriptorSet", "google.protobuf.DescriptorProto",
                "google.protobuf.FieldDescriptorProto", "google.protobuf.FileOptions" }
function decode_any(mode, data)
    local t = types[mode % #types + 1]
    if mode % 3 == 0 then
        local msg = protobuf.decode(t, data)
        if msg then
            local plain = protobuf.extract(msg)
            assert(protobuf.decode(t, protobuf.encode(t, plain)), "what decodes encodes again")
        end
    elseif mode % 3 == 1 then
        local r = c._rmessage_new(P, t, data)
        if r then
            c._rmessage_string(r, "name")
            local sub = c._rmessage_message(r, "file", c._rmessage_size(r, "file") - 1)
            if sub then c._rmessage_string(sub, "package") end
            c._rmessage_delete(r)
        end
        -- repeated messages unpack as {pointer, length}, which unpack again
        local files = protobuf.unpack("google.protobuf.FileDescriptorSet file", data)
        for _, f in ipairs(files or {}) do protobuf.unpack("google.protobuf.FileDescriptorProto name package", unpack(f)) end
    else
        local env = c._env_new()
        local gc = c._gc(env)
        if pcall(c._env_register, env, data) then
            local r = c._rmessage_new(env, t, data)
            if r then c._rmessage_delete(r) end
            r = c._rmessage_new(env, t, data)
            if r then  -- kept by the collector: still usable, freed with the environment
                c._add_rmessage(gc, r)
                c._rmessage_string(r, "name")
                c._rmessage_delete(r)
                c._rmessage_string(r, "name")
            end
        end
        gc = nil
        collectgarbage()
    end
end
)";

lua_State* State() {
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        luaopen_protobuf_c(s);
        lua_pop(s, 1);
        lua_pushstring(s, QB_SOURCE_DIR "/content/ShippedContent/lua");
        lua_setglobal(s, "QB_LUA_DIR");
        if (luaL_dostring(s, kSetup)) std::abort();
        std::atexit([] { lua_close(State()); });
        return s;
    }();
    return L;
}

// The environments live as long as the VM. The leak checker cannot follow pointers inside
// the Lua heap, so they are also kept here, where it sees them.
void* g_environments[2];

}  // namespace

// The VM is made before the first input, so that its set-up is not counted against one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lua_State* L = State();
    lua_getglobal(L, "P");
    g_environments[0] = lua_touserdata(L, -1);
    lua_getglobal(L, "protobuf");
    lua_getfield(L, -1, "GC");
    g_environments[1] = *static_cast<void**>(lua_touserdata(L, -1));
    lua_pop(L, 3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    lua_State* L = State();
    lua_getglobal(L, "decode_any");
    lua_pushinteger(L, data[0]);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    if (lua_pcall(L, 2, 0, 0) != 0) {
        // Lazy sub-messages raise "decode error in ..." when their bytes are damaged; any
        // other error is a fault.
        const char* e = lua_tostring(L, -1);
        if (!e || !std::strstr(e, "decode error")) {
            std::fprintf(stderr, "%s\n", e ? e : "(no message)");
            std::abort();
        }
        lua_pop(L, 1);
    }
    lua_gc(L, LUA_GCSTEP, 64);
    return 0;
}
