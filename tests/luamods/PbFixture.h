#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"

struct lua_State;

namespace QuillTest {

// A bare Lua VM with `pb` open as a host opens it (package.loaded["pb"], the submodules in
// package.preload), the global `pb`, and Debian's protoc for vectors made without our code.
class PbFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a chunk; returns the error text, or "" when it ran.
    std::string Run(const std::string& chunk);
    // tostring of a Lua expression, or "error: ..." when it raises.
    std::string Eval(const std::string& expression);
    // The bytes of a Lua expression that gives a string.
    std::string Bytes(const std::string& expression);

    // protoc on a file of tests/luamods/proto with `args`, stdin from `input`; the exit
    // status and the output bytes.
    struct ProtocRun {
        int status;
        std::string out;
    };
    ProtocRun Protoc(const std::string& proto, const std::string& args, const std::string& input = "");
    // The FileDescriptorSet of a proto file, as protoc writes it.
    std::string DescriptorSet(const std::string& proto);
    // Loads that descriptor set into pb; fails the test when pb refuses it.
    void LoadProto(const std::string& proto);
    // protoc --encode of a text-format message.
    std::string ProtocEncode(const std::string& proto, const std::string& type, const std::string& text);
    // protoc --decode of bytes, as text format.
    std::string ProtocDecode(const std::string& proto, const std::string& type, const std::string& bytes);

    // Sets a global Lua string to the bytes.
    void SetString(const std::string& name, const std::string& bytes);

    static std::string Hex(const std::string& bytes);

    lua_State* L = nullptr;
    TempDir tmp;
};

}  // namespace QuillTest
