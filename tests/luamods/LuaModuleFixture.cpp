#include "luamods/LuaModuleFixture.h"

#include <cstdio>

#include "luamods/pbc/PbcLua.h"
#include "luamods/sproto/SprotoLua.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>
#include <luajit-2.1/lualib.h>
}

namespace {
// Test-side helpers for chunks: hex(s), unhex(h).
const char* const kPrelude = R"(
function hex(s)
    return (s:gsub(".", function(c) return string.format("%02X ", c:byte()) end):gsub(" $", ""))
end
function unhex(h)
    return (h:gsub("%s", ""):gsub("..", function(x) return string.char(tonumber(x, 16)) end))
end
)";
}  // namespace

void LuaModuleFixture::SetUp() {
    L = luaL_newstate();
    luaL_openlibs(L);
    // "_LOADED" is the table that scripts see as package.loaded. Storing the module there lets
    // require "sproto.core" succeed without a file search.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    luaopen_sproto_core(L);
    lua_setfield(L, -2, "sproto.core");
    lua_pop(L, 1);
    luaopen_protobuf_c(L);  // registers itself in package.loaded
    lua_pop(L, 1);
    lua_getglobal(L, "package");
    lua_pushstring(L, QB_SOURCE_DIR "/content/ShippedContent/lua/?.lua");
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
    ASSERT_EQ(Run(kPrelude), "");
}

void LuaModuleFixture::TearDown() {
    if (L) lua_close(L);
}

std::string LuaModuleFixture::Run(const std::string& code) {
    const int top = lua_gettop(L);
    std::string error;
    // The call runs only if loading succeeded. Either failure leaves its error on top of the
    // stack, so one branch serves both.
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") || lua_pcall(L, 0, 0, 0)) {
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object)";
    }
    lua_settop(L, top);
    return error;
}

std::string LuaModuleFixture::Eval(const std::string& code) {
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") || lua_pcall(L, 0, 1, 0)) {
        ADD_FAILURE() << lua_tostring(L, -1);
    } else {
        std::size_t n = 0;
        // Numbers are converted to text as well; nil, booleans and tables give null and fail the
        // test. The length keeps zero bytes in binary results.
        const char* s = lua_tolstring(L, -1, &n);
        if (s) out.assign(s, n);
        else ADD_FAILURE() << "the chunk returned " << luaL_typename(L, -1);
    }
    lua_settop(L, top);
    return out;
}

void LuaModuleFixture::SetString(const std::string& name, const std::string& bytes) {
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, name.c_str());
}

// Skips characters that are not hex digits, so spacing is free, and drops an unpaired last digit:
// "0A f" gives the single byte 0x0A.
std::string FromHex(const std::string& hex) {
    std::string out;
    unsigned value = 0;
    int digits = 0;
    for (char c : hex) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else continue;
        value = value * 16 + unsigned(d);
        if (++digits == 2) {
            out.push_back(char(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

std::string ToHex(const std::string& bytes) {
    std::string out;
    // Just enough for a space, two digits and the terminator.
    char b[4];
    // Unsigned, because a negative char would be widened and print 0xFF as "FFFFFFFF".
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
        out += b;
    }
    return out;
}
