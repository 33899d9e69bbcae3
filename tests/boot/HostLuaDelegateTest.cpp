/*
 * Checks the hub that carries host events into Lua: scripts put functions into its slots through
 * the setLuaToHost setters, and the host fires them through the matching setHost2Lua calls. The
 * tests cover empty, filled, failing, cleared and orphaned slots, and the swapping of the hub
 * itself. Scripts reach the hub through the process-wide initstance, so the fixture puts a fresh
 * one there before a test and restores the former one afterwards.
 */
#include <gtest/gtest.h>

#include "boot/HostLuaDelegate.h"
#include "lua/LuaBinder.h"
#include "lua/LuaVM.h"
#include "script/ApiRegistry.h"
#include "support/ConsoleCapture.h"

using GameLib::hostLua::HostLuaDelegate;

namespace {
class HubTest : public ::testing::Test {
protected:
    // The API must be registered before a test runs a script, or the GameLib names would be
    // missing. The former instance is saved before it is overwritten.
    void SetUp() override {
        Quillbase::ApiRegistry::Register(vm);
        hub = std::make_shared<HostLuaDelegate>();
        saved = HostLuaDelegate::initstance();
        HostLuaDelegate::initstance() = hub;
    }
    void TearDown() override { HostLuaDelegate::initstance() = saved; }
    // Reads a global as a number. Lua turns nil and booleans into 0 here, so a callback that never
    // ran reads as 0, and scripts must store flags as 1 or 0. The pop keeps the stack balanced.
    double Global(const char* name) {
        lua_getglobal(vm.L(), name);
        double v = lua_tonumber(vm.L(), -1);
        lua_pop(vm.L(), 1);
        return v;
    }
    // Declared before the hubs so that it is destroyed after them: a hub may still hold functions
    // that belong to this VM.
    QuillLua::LuaVM vm;
    std::shared_ptr<HostLuaDelegate> hub, saved;
};
}  // namespace

TEST_F(HubTest, EmptySlotsAreSkippedSilently) {
    QuillTest::ConsoleCapture console;
    hub->setHost2LuaTickCallBack(0.1f);
    hub->setHost2LuaFixedCallBack(0.02f);
    hub->setHost2LuaLateCallBack(0.1f);
    hub->setHost2LuaSocketStatusCallBack(1);
    hub->setHost2LuaSocketReciveCallBack(VellumEngine::MakeBytes({1, 2}));
    hub->setHost2LuaAppPauseCallBack(true);
    EXPECT_TRUE(console.messages().empty());
}

TEST_F(HubTest, EverySlotCarriesItsArgument) {
    vm.DoString(R"(
        local h = GameLib.hostLua.HostLuaDelegate.initstance
        h:setLuaToHostTickCallBack(function(x) tick = x end)
        h:setLuaToHostFixedCallBack(function(x) fixed = x end)
        h:setLuaToHostLateCallBack(function(x) late = x end)
        h:setLuaToHostSocketStatusCallBack(function(x) status = x end)
        h:setLuaToHostSocketReciveCallBack(function(b) body = #b .. ":" .. b:str() end)
        h:setLuaToHostAppPauseCallBack(function(p) paused = p and 1 or 0 end)
    )");
    hub->setHost2LuaTickCallBack(0.25f);
    hub->setHost2LuaFixedCallBack(0.02f);
    hub->setHost2LuaLateCallBack(0.5f);
    hub->setHost2LuaSocketStatusCallBack(4);
    hub->setHost2LuaSocketReciveCallBack(VellumEngine::MakeBytes({'h', 'i'}));
    hub->setHost2LuaAppPauseCallBack(true);
    // 0.25 and 0.5 are exact in binary and compare equal as doubles; 0.02f is not, so the next
    // check narrows Lua's double back to float.
    EXPECT_EQ(Global("tick"), 0.25);
    EXPECT_FLOAT_EQ(float(Global("fixed")), 0.02f);
    EXPECT_EQ(Global("late"), 0.5);
    EXPECT_EQ(Global("status"), 4);
    EXPECT_EQ(Global("paused"), 1);
    lua_getglobal(vm.L(), "body");
    EXPECT_STREQ(lua_tostring(vm.L(), -1), "2:hi");
    lua_pop(vm.L(), 1);
}

// Level 0 in error("bad", 0) keeps Lua from adding a script position, so the text follows the
// prefix directly. The slot keeps its function after a failure, which is why three ticks give
// three lines.
TEST_F(HubTest, FailuresAreLoggedWithTheInvokersPrefix) {
    vm.DoString(R"(
        local h = GameLib.hostLua.HostLuaDelegate.initstance
        local function boom() error("bad", 0) end
        h:setLuaToHostTickCallBack(boom)
        h:setLuaToHostFixedCallBack(boom)
        h:setLuaToHostLateCallBack(boom)
        h:setLuaToHostSocketStatusCallBack(boom)
        h:setLuaToHostSocketReciveCallBack(boom)
        h:setLuaToHostAppPauseCallBack(boom)
    )");
    QuillTest::ConsoleCapture console;
    for (int i = 0; i < 3; ++i) hub->setHost2LuaTickCallBack(0.1f);
    hub->setHost2LuaFixedCallBack(0.02f);
    hub->setHost2LuaLateCallBack(0.1f);
    hub->setHost2LuaSocketStatusCallBack(1);
    hub->setHost2LuaAppPauseCallBack(false);
    hub->setHost2LuaSocketReciveCallBack(VellumEngine::MakeBytes({1}));
    EXPECT_EQ(console.Count("tick回调Errorbad"), 3);  // one line per call
    EXPECT_EQ(console.Count("tickFixed回调Errorbad"), 1);
    EXPECT_EQ(console.Count("tickLate回调Errorbad"), 1);
    EXPECT_EQ(console.Count("socket的status回调Errorbad"), 1);
    EXPECT_EQ(console.Count("app暂停回调Errorbad"), 1);
    EXPECT_EQ(console.Count("socket的recive回调Errorbad"), 1);
    for (const auto& m : console.messages()) EXPECT_EQ(m.type, VellumEngine::LogType::Log);
}

TEST_F(HubTest, NilEmptiesASlotAndAClosedVMLeavesNothingToCall) {
    vm.DoString("calls = 0; GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostTickCallBack(function() calls = calls + 1 end)");
    hub->setHost2LuaTickCallBack(0.1f);
    vm.DoString("GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostTickCallBack(nil)");
    hub->setHost2LuaTickCallBack(0.1f);
    // The second tick came after the slot was set to nil, so only the first one counted.
    EXPECT_EQ(Global("calls"), 1);
    vm.DoString("GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostLateCallBack(function() end)");
    vm.Close();
    QuillTest::ConsoleCapture console;
    hub->setHost2LuaLateCallBack(0.1f);  // the function of a closed VM: nothing, no failure
    EXPECT_TRUE(console.messages().empty());
}

TEST_F(HubTest, ScriptsCanReplaceTheSharedInstance) {
    vm.DoString(R"(
        local H = GameLib.hostLua.HostLuaDelegate
        mine = H.New()
        H.initstance = mine
    )");
    // The script's assignment replaces the C++ side's instance too, and nil becomes a null
    // pointer, so host code can find no hub there.
    EXPECT_NE(HostLuaDelegate::initstance(), hub);
    vm.DoString("GameLib.hostLua.HostLuaDelegate.initstance = nil");
    EXPECT_EQ(HostLuaDelegate::initstance(), nullptr);
}
