#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lua/GuardedCall.h"
#include "lua/LuaVM.h"
#include "lua/ScriptCallback.h"
#include "support/ConsoleCapture.h"

using namespace QuillLua;
using VellumEngine::LogType;

namespace {
// At file scope because ReleaseSlot, a plain C function called from Lua, has no other way to reach
// it.
LuaFunction slot;  // the reference the callbacks below are fired through

int ReleaseSlot(lua_State*) {
    slot = LuaFunction();  // the callback drops the very reference it runs by
    return 0;
}

class ScriptCallbackTest : public ::testing::Test {
protected:
    LuaVM vm;
    QuillTest::ConsoleCapture console;
    void SetUp() override {
        lua_register(vm.L(), "releaseSlot", Guarded<ReleaseSlot>);
        // select("#", ...) counts nil arguments too. The extra parentheses around select(i, ...)
        // cut its result to one value, as it would otherwise return all arguments from i on.
        vm.DoString(R"(
            calls = {}
            function record(...)
                local parts = {}
                for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
                calls[#calls + 1] = table.concat(parts, ",")
            end
            function explode(why) error("callback failed: " .. why) end
            function releaseAndExplode() releaseSlot() error("after the release") end
        )");
    }
    // Runs before the members are destroyed, so the reference is given up while its VM still
    // exists.
    void TearDown() override { slot = LuaFunction(); }
    LuaFunction Global(const char* name) {
        lua_getglobal(vm.L(), name);
        LuaFunction f(vm.L(), -1);
        lua_pop(vm.L(), 1);
        return f;
    }
    std::string Calls() {
        vm.DoString("r = table.concat(calls, ';')");
        lua_getglobal(vm.L(), "r");
        std::string text = lua_tostring(vm.L(), -1);
        lua_pop(vm.L(), 1);
        return text;
    }
};
}  // namespace

TEST_F(ScriptCallbackTest, FiresWithTheArgumentsAndSkipsEmptyOrReleasedReferences) {
    LuaFunction record = Global("record");
    FireCallback(record, LogType::Log, "never: ", 1, std::string("two"), true);
    FireCallback(LuaFunction(), LogType::Log, "never: ", 1);
    // Releases a copy, so record itself stays usable.
    LuaFunction released = record;
    released.Release();
    FireCallback(released, LogType::Log, "never: ", 2);
    // No value means no failure: skipping a released reference does not count as an error.
    EXPECT_FALSE(TryCallback(released, 3).has_value());
    EXPECT_EQ(Calls(), "1,two,true");
    EXPECT_TRUE(console.messages().empty());
    EXPECT_EQ(lua_gettop(vm.L()), 0);
}

TEST_F(ScriptCallbackTest, AFailureIsReportedOnceWithItsTracebackAndGoesNoFurther) {
    LuaFunction explode = Global("explode");
    EXPECT_NO_THROW(FireCallback(explode, LogType::Log, "tick回调Error", std::string("first")));
    EXPECT_NO_THROW(FireCallback(explode, LogType::Error, "Update: ", std::string("second")));
    auto messages = console.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, LogType::Log);
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(messages[0].text.rfind("tick回调Error", 0), 0u) << messages[0].text;
    EXPECT_NE(messages[0].text.find("callback failed: first"), std::string::npos);
    EXPECT_NE(messages[0].text.find("stack traceback"), std::string::npos);
    EXPECT_EQ(messages[1].type, LogType::Error);
    EXPECT_EQ(messages[1].text.rfind("Update: ", 0), 0u);
    // At the Error level the script's message is looked for in the stack trace, whereas at the Log
    // level above it is part of the text.
    EXPECT_NE(messages[1].stackTrace.find("callback failed: second"), std::string::npos);

    auto failure = TryCallback(explode, std::string("third"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("callback failed: third"), std::string::npos);
    EXPECT_EQ(console.messages().size(), 2u);  // TryCallback reports nothing itself
    EXPECT_EQ(lua_gettop(vm.L()), 0);
}

TEST_F(ScriptCallbackTest, ACallbackMayReleaseTheReferenceItRunsBy) {
    // The function empties slot and then raises an error, so the failure has to be reported after
    // the reference that started the call is gone.
    slot = Global("releaseAndExplode");
    FireCallback(slot, LogType::Log, "released: ");
    EXPECT_FALSE(slot.valid());
    auto messages = console.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("after the release"), std::string::npos);
    EXPECT_EQ(lua_gettop(vm.L()), 0);
}

// A run of calls: each callback gets its arguments, in order, whichever function each call
// names; a failure comes back with its traceback and the run goes on; a callback that drops
// the reference it runs by is safe; the stack is as before once the run ends.
TEST_F(ScriptCallbackTest, ARunCallsEachCallbackInTurnAndLeavesTheStackAsItWas) {
    const int top = lua_gettop(vm.L());
    {
        CallbackRun run;
        LuaFunction record = Global("record"), explode = Global("explode");
        EXPECT_FALSE(run.Try(record, 1, std::string("a")));
        EXPECT_FALSE(run.Try(LuaFunction(), 2));  // an empty reference: skipped
        std::optional<std::string> failure = run.Try(explode, std::string("boom"));
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->find("callback failed: boom"), std::string::npos) << *failure;
        EXPECT_NE(failure->find("stack traceback"), std::string::npos) << *failure;
        EXPECT_FALSE(run.Try(record, 3, true));
        slot = Global("releaseAndExplode");
        failure = run.Try(slot, 4);
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->find("after the release"), std::string::npos) << *failure;
        EXPECT_FALSE(slot);
        EXPECT_FALSE(run.Try(record, 5));
        EXPECT_GT(lua_gettop(vm.L()), top);  // the handler and the function stay for the run
    }
    EXPECT_EQ(lua_gettop(vm.L()), top);
    EXPECT_EQ(Calls(), "1,a;3,true;5");
}
