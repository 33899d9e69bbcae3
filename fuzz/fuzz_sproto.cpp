// sproto.core over any bytes: as a schema, as a message of a schema with every field kind,
// and as a 0-packed stream. Each gives a value or a Lua error, never a crash; packing and
// unpacking give the input back, zero-padded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "luamods/sproto/SprotoLua.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>
#include <luajit-2.1/lualib.h>
}

namespace {

const char* const kSetup = R"(
package.path = QB_LUA_DIR .. "/?.lua"
core = require "sproto.core"
local bin = require("sprotoparser").parse [[
.Person { name 0 : string  age 1 : integer  marital 2 : boolean  children 3 : *Person  phones 4 : *Phone(kind)
          scores 5 : *Pair()  fpn 6 : integer(2)  blob 7 : binary  friend 9 : Person }
.Phone { kind 0 : integer  number 1 : string }
.Pair { k 0 : string  v 1 : double }
.Data { numbers 0 : *integer  bools 1 : *boolean  number 2 : integer  doubles 5 : *double  names 6 : *string
        fpns 7 : *integer(3) }
]]
sp = core.newproto(bin)
types = { core.querytype(sp, "Person"), core.querytype(sp, "Data") }
function decode_any(mode, data)
    if mode == 0 then
        local other = core.newproto(data)
        if other then
            core.deleteproto(other)
        end
        return
    end
    local st = types[mode % 2 + 1]
    local ok, t = pcall(core.decode, st, data)
    if ok then
        -- What decodes encodes again and decodes once more; only numbers past the 64-bit
        -- range (an int64 read back as a double) may be refused.
        local encoded, bin = pcall(core.encode, st, t)
        if encoded then
            core.decode(st, bin)
        elseif not bin:find("is not an integer", 1, true) then
            error(bin)
        end
    end
    local unpacked_ok, plain = pcall(core.unpack, data)
    if unpacked_ok then pcall(core.decode, st, plain) end
end
)";

lua_State* State() {
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        lua_getfield(s, LUA_REGISTRYINDEX, "_LOADED");
        luaopen_sproto_core(s);
        lua_setfield(s, -2, "sproto.core");
        lua_pop(s, 1);
        lua_pushstring(s, QB_SOURCE_DIR "/content/ShippedContent/lua");
        lua_setglobal(s, "QB_LUA_DIR");
        if (luaL_dostring(s, kSetup)) std::abort();
        std::atexit([] {
            luaL_dostring(State(), "core.deleteproto(sp)");
            lua_close(State());
        });
        return s;
    }();
    return L;
}

}  // namespace

// The VM is made before the first input, so that its set-up is not counted against one; the
// schema it holds is kept here too, where the leak checker (which cannot follow pointers
// inside the Lua heap) sees it.
static void* g_schema;
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lua_State* L = State();
    lua_getglobal(L, "sp");
    g_schema = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    lua_State* L = State();
    const int mode = data[0] % 3;
    lua_getglobal(L, "decode_any");
    lua_pushinteger(L, mode);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    if (lua_pcall(L, 2, 0, 0) != 0) {  // every error is caught inside; a raise here is a fault
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::abort();
    }

    // 0-packing round trip.
    lua_getglobal(L, "core");
    lua_getfield(L, -1, "unpack");
    lua_getfield(L, -2, "pack");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    lua_call(L, 1, 1);
    lua_call(L, 1, 1);
    std::size_t n = 0;
    const char* back = lua_tolstring(L, -1, &n);
    if (n != (size + 7) / 8 * 8 || std::memcmp(back, data, size) != 0) std::abort();
    for (std::size_t i = size; i < n; ++i)
        if (back[i] != 0) std::abort();
    lua_pop(L, 2);
    lua_gc(L, LUA_GCSTEP, 64);
    return 0;
}
