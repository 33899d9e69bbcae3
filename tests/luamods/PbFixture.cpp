/*
 * Hosts pb in a LuaJIT VM for the tests and runs protoc as an independent source of descriptor
 * sets and encoded messages. SetUp builds the VM and TearDown closes it; in between, Run, Eval and
 * Bytes execute Lua text, while SetString hands over raw bytes as a global. LoadProto joins the
 * two sides: protoc compiles the schema, and pb loads the result. The Lua helpers put the stack
 * back as they found it, so they can be called in any order.
 */
#include "PbFixture.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lualib.h>
}
#include "pb.h"

namespace QuillTest {

namespace {
std::string ProtoDir() { return QB_SOURCE_DIR "/tests/luamods/proto"; }
}  // namespace

void PbFixture::SetUp() {
    L = luaL_newstate();
    luaL_openlibs(L);
    // Called directly, luaopen_pb leaves the module table on the stack. It is copied into
    // package.loaded, the registry's _LOADED, and then popped into the global pb.
    luaopen_pb(L);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "pb");
    lua_pop(L, 1);
    lua_setglobal(L, "pb");
    // This has to come before the require calls below, which find the submodules in
    // package.preload.
    pb_preload(L);
    ASSERT_EQ(Run("function join(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end"
                  " return table.concat(t, ' ') end"),
              "");
    ASSERT_EQ(Run("buffer, slice, conv, pbio = require 'pb.buffer', require 'pb.slice', require 'pb.conv', require 'pb.io'"), "");
}

void PbFixture::TearDown() {
    // L may still be null if SetUp did not get as far as creating the VM.
    if (L) lua_close(L);
    L = nullptr;
}

std::string PbFixture::Run(const std::string& chunk) {
    // The "=" makes Lua use the chunk name as it stands, so messages begin with "test:".
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        // lua_tostring gives null for an error object such as a table.
        std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-text error)";
        lua_pop(L, 1);
        return e;
    }
    return "";
}

// tostring looks at its first argument only, so further results of the expression are dropped.
std::string PbFixture::Eval(const std::string& expression) {
    std::string chunk = "return tostring(" + expression + ")";
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=eval") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::string e = "error: " + std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_pop(L, 1);
        return e;
    }
    // The copy stops at the first zero byte; binary results need Bytes or pb.tohex.
    std::string v = lua_tostring(L, -1);
    lua_pop(L, 1);
    return v;
}

std::string PbFixture::Bytes(const std::string& expression) {
    std::string chunk = "return " + expression;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=bytes") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        ADD_FAILURE() << expression << ": " << lua_tostring(L, -1);
        lua_pop(L, 1);
        return "";
    }
    size_t n = 0;
    const char* p = lua_tolstring(L, -1, &n);
    std::string v = p ? std::string(p, n) : std::string();
    if (!p) ADD_FAILURE() << expression << " is not a string";
    lua_pop(L, 1);
    return v;
}

PbFixture::ProtocRun PbFixture::Protoc(const std::string& proto, const std::string& args, const std::string& input) {
    std::string in = tmp / "protoc.in", out = tmp / "protoc.out";
    WriteFile(in, input);
    // The command goes through the shell unquoted, so args and paths must hold no spaces or shell
    // characters beyond those intended.
    std::string cmd = "protoc -I" + ProtoDir() + " " + args + " " + ProtoDir() + "/" + proto + " < " + in + " > " + out;
    int status = std::system(cmd.c_str());
    // A protoc ended by a signal has no exit status and is reported as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out)};
}

std::string PbFixture::DescriptorSet(const std::string& proto) {
    std::string path = tmp / (proto + ".pb");
    // The imports are included so that the set can be loaded on its own.
    ProtocRun r = Protoc(proto, "--include_imports --descriptor_set_out=" + path);
    EXPECT_EQ(r.status, 0) << "protoc could not compile " << proto;
    return ReadFile(path);
}

void PbFixture::LoadProto(const std::string& proto) {
    // The global stays set, so a test can load the same set again.
    SetString("descriptor_bytes", DescriptorSet(proto));
    // ASSERT leaves only this function; the calling test carries on after the failure is recorded.
    ASSERT_EQ(Eval("pb.load(descriptor_bytes)"), "true") << proto;
}

std::string PbFixture::ProtocEncode(const std::string& proto, const std::string& type, const std::string& text) {
    ProtocRun r = Protoc(proto, "--encode=" + type, text);
    EXPECT_EQ(r.status, 0) << "protoc --encode=" << type << " of: " << text;
    return r.out;
}

std::string PbFixture::ProtocDecode(const std::string& proto, const std::string& type, const std::string& bytes) {
    ProtocRun r = Protoc(proto, "--decode=" + type, bytes);
    EXPECT_EQ(r.status, 0) << "protoc --decode=" << type << " of " << Hex(bytes);
    return r.out;
}

void PbFixture::SetString(const std::string& name, const std::string& bytes) {
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, name.c_str());
}

std::string PbFixture::Hex(const std::string& bytes) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Without the cast a byte from 0x80 up would be sign-extended and print as eight digits.
        // The buffer fits two digits, a space and the terminator.
        std::snprintf(b, sizeof b, i + 1 < bytes.size() ? "%02X " : "%02X", static_cast<unsigned char>(bytes[i]));
        s += b;
    }
    return s;
}

}  // namespace QuillTest
