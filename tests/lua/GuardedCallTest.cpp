#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "lua/GuardedCall.h"
#include "lua/LuaVM.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
}

using namespace QuillLua;

namespace {
int liveWitnesses = 0;

// Counts the instances alive, so that a test sees whether a destructor was skipped.
struct Witness {
    Witness() { ++liveWitnesses; }
    ~Witness() { --liveWitnesses; }
    Witness(const Witness&) = delete;
    Witness& operator=(const Witness&) = delete;
};

int ThrowsWithAWitness(lua_State*) {
    Witness alive;
    std::string held(100, 'x');
    throw std::runtime_error("native part failed");
}

int RaisesALuaErrorInside(lua_State* L) {
    Witness alive;
    // A Lua error raised by the Lua API from inside the body goes on as that error.
    lua_pushnil(L);
    lua_pushinteger(L, 1);
    lua_concat(L, 2);
    return 0;
}

int ThrowsNothingKnown(lua_State*) { throw 42; }

class GuardedCallTest : public ::testing::Test {
protected:
    LuaVM vm;
    void SetUp() override {
        lua_register(vm.L(), "throwsWithAWitness", Guarded<ThrowsWithAWitness>);
        lua_register(vm.L(), "raisesALuaErrorInside", Guarded<RaisesALuaErrorInside>);
        lua_register(vm.L(), "throwsNothingKnown", Guarded<ThrowsNothingKnown>);
        liveWitnesses = 0;
    }
    // The message a protected script call of the chunk ends with, "" when it ran.
    std::string ErrorOf(const std::string& chunk) {
        vm.DoString("local ok, e = pcall(function() " + chunk + " end); r_error = ok and '' or tostring(e)");
        lua_getglobal(vm.L(), "r_error");
        std::string text = lua_tostring(vm.L(), -1);
        lua_pop(vm.L(), 1);
        return text;
    }
};
}  // namespace

TEST_F(GuardedCallTest, ScriptsGetTheRealMessageOfEveryNativeFailure) {
    struct Case {
        const char* chunk;
        const char* message;
    };
    const Case cases[] = {
        {"int64.new('abc')", "not a 64-bit integer: abc"},
        {"local x = int64.new(1) + 'zz'", "not a 64-bit integer: zz"},
        {"local x = int64.new(1) + {}", "int64 arithmetic on a table value"},
        {"local x = int64.new(1) / 0", "int64 division by zero"},
        {"local x = int64.new(7) % int64.new(0)", "int64 modulo by zero"},
        {"local x = int64.new(1) .. {}", "attempt to concatenate a table value"},
        {"print(setmetatable({}, {__tostring = function() error('no text form') end}))", "no text form"},
        {"throwsWithAWitness()", "native part failed"},
        {"raisesALuaErrorInside()", "attempt to concatenate"},
        {"throwsNothingKnown()", "unknown native failure"},
    };
    for (const Case& c : cases) {
        std::string error = ErrorOf(c.chunk);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.chunk << " gave: " << error;
        EXPECT_EQ(error.find("C++ exception"), std::string::npos) << c.chunk;
    }
    EXPECT_EQ(ErrorOf("local x = tostring(int64.new(5) * 3) .. int64.new(2)"), "");  // the VM goes on
}

TEST_F(GuardedCallTest, TheErrorIsRaisedAfterTheNativeFramesUnwound) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(ErrorOf("throwsWithAWitness()"), "");
        EXPECT_NE(ErrorOf("raisesALuaErrorInside()"), "");
    }
    // Every witness of the failed bodies has been destroyed: no destructor was skipped.
    EXPECT_EQ(liveWitnesses, 0);
    EXPECT_EQ(CallingState::Current(), nullptr);  // and the calling state was put back
}

TEST(LuaPanicTest, TheVMsPanicHandlerReportsAndStopsWithoutThrowing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler that the VM runs on an error outside every protected call, called as the
    // VM calls it: with the error on top. It must not throw through the VM's C frames.
    EXPECT_DEATH(
        {
            LuaVM vm;
            lua_CFunction panic = lua_atpanic(vm.L(), nullptr);
            lua_pushliteral(vm.L(), "outside every protected call");
            panic(vm.L());
        },
        "unprotected error in the Lua VM: outside every protected call");
}
