// The pb library's decoders over any bytes: decode against a fixed schema, unpack by
// format, and load the bytes as a descriptor set. Each returns a value or raises a Lua
// error, never reads out of bounds; what decodes encodes again, and that decodes too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lualib.h>
}
#include "pb.h"

namespace {

const char* kChecks = R"(
    local pb, slice = require 'pb', require 'pb.slice'
    local types = {'tv.M', 'tv3.All', 'tv.Node'}
    return function(mode, data)
        if mode < 3 then
            local t = types[mode + 1]
            local ok, m = pcall(pb.decode, t, data)
            if ok then
                local again = pb.encode(t, m)  -- what decodes encodes again, and decodes
                pb.decode(t, again)
            end
        elseif mode == 3 then
            local s = slice.new(data)
            pcall(s.unpack, s, 'vdqsbfFijuxyIJUXY')
            pcall(function() s:enter() s:unpack('v@s') slice.unpack(data, 'sv@') s:leave() end)
        else
            local state = pb.state(nil)  -- a schema of the fuzzer's own, then back
            if pb.load(data) then
                for name in pb.types() do pcall(pb.decode, name, data) pcall(pb.encode, name, {}) end
            end
            pb.state(state)
        end
    end
)";

// The VM's memory comes from malloc, so that the address checker watches it too.
void* Allocate(void*, void* p, size_t, size_t n) {
    if (n == 0) {
        std::free(p);
        return nullptr;
    }
    return std::realloc(p, n);
}

lua_State* NewState() {
    lua_State* L = lua_newstate(Allocate, nullptr);
    if (!L) std::abort();
    luaL_openlibs(L);
    luaopen_pb(L);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_insert(L, -2);
    lua_setfield(L, -2, "pb");
    lua_pop(L, 1);
    pb_preload(L);
    for (const char* set : {QB_FUZZ_PB_SETS}) {
        FILE* f = std::fopen(set, "rb");
        if (!f) {
            std::fprintf(stderr, "fuzz_pb: cannot read %s\n", set);
            std::abort();
        }
        std::string bytes;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
        lua_getglobal(L, "require");
        lua_pushliteral(L, "pb");
        lua_call(L, 1, 1);
        lua_getfield(L, -1, "load");
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_call(L, 1, 1);
        if (!lua_toboolean(L, -1)) std::abort();
        lua_pop(L, 2);
    }
    if (luaL_loadstring(L, kChecks) != 0 || lua_pcall(L, 0, 1, 0) != 0) std::abort();
    lua_setglobal(L, "check");
    return L;
}

lua_State* L = nullptr;

// Closing the VM at exit frees everything pb holds: what is left then is a true leak.
void CloseState() { lua_close(L); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!L) {
        L = NewState();
        std::atexit(CloseState);
    }
    if (size < 1) return 0;
    lua_getglobal(L, "check");
    lua_pushinteger(L, data[0] % 5);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    if (lua_pcall(L, 2, 0, 0) != 0) {
        // Only the re-encode of a decoded message may not fail: that is a fault.
        std::fprintf(stderr, "fuzz_pb: %s\n", lua_tostring(L, -1));
        std::abort();
    }
    lua_settop(L, 0);
    return 0;
}
