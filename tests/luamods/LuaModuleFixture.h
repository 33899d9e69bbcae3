#pragma once
#include <gtest/gtest.h>

#include <string>

struct lua_State;

// A bare Lua VM with the standard libraries, our native modules in package.loaded and the
// shipped content's lua/ folder on package.path, as the player sets them up.
class LuaModuleFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a chunk; returns "" or the error text.
    std::string Run(const std::string& code);
    // Runs a chunk that returns one string.
    std::string Eval(const std::string& code);
    // Sets a global string to the bytes.
    void SetString(const std::string& name, const std::string& bytes);

    lua_State* L = nullptr;
};

// "08 96 01" -> bytes, and back (upper case, one space between bytes).
std::string FromHex(const std::string& hex);
std::string ToHex(const std::string& bytes);
