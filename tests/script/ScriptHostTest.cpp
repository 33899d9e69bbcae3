/*
 * Boots the game with small Lua scripts written into the content folder and checks how the script
 * host runs, closes, fails and restarts. A test writes Game.lua first, then boots for some frames,
 * and afterwards reads Lua globals, console lines or the drawn label. The order matters, because
 * the main script is run during the boot. LuaManager::instance is the link between the C++ side
 * and the running VM, and it is empty after a run that failed.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>

#include "boot/Driver.h"
#include "boot/HostLuaDelegate.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GUI.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "script/LuaManager.h"
#include "support/BootFixture.h"
#include "support/ConsoleCapture.h"

using namespace Quillbase;

namespace {
class ScriptHostTest : public QuillTest::BootFixture {
protected:
    // Needs a host with an open VM. A global that is missing or not a number reads as 0, so a
    // wrong name looks like a counter that never moved.
    double Global(const char* name) {
        lua_State* L = LuaManager::instance->lua()->L();
        lua_getglobal(L, name);
        double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    // An unset global is nil and reads as false, which lets a test check that a script never ran.
    bool Bool(const char* name) {
        lua_State* L = LuaManager::instance->lua()->L();
        lua_getglobal(L, name);
        bool v = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return v;
    }
};
}  // namespace

TEST_F(ScriptHostTest, BootRunsTheMainScriptAndTicksEveryFrame) {
    Content("gamelua/Game.lua", R"(
        ticks, gameTicks, order = 0, 0, ""
        function Start(root) started = root.name
            GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostTickCallBack(function() ticks = ticks + 1; order = order .. "h" end)
        end
        function gameTick(dt) gameTicks = gameTicks + 1; order = order .. "g"; lastDt = dt end
    )");
    // Created ahead of the boot, because the lines checked below are written during it.
    QuillTest::ConsoleCapture console;
    Boot(1);
    ASSERT_TRUE(LuaManager::instance);
    EXPECT_TRUE(console.Contains("LuaManager start 2"));
    EXPECT_TRUE(console.Contains("#############Enter#####Game.lua##########"));
    EXPECT_EQ(console.Count("Util.DataPath" + ContentDir() + "/"), 1);
    Frames(3);
    // Three ticks for three frames: the single boot frame runs the main script but adds no tick.
    EXPECT_EQ(Global("ticks"), 3);
    EXPECT_EQ(Global("gameTicks"), 3);
    lua_State* L = LuaManager::instance->lua()->L();
    lua_getglobal(L, "order");
    EXPECT_STREQ(lua_tostring(L, -1), "hghghg");  // the hub ticks before gameTick
    lua_pop(L, 1);
    EXPECT_FLOAT_EQ(float(Global("lastDt")), VellumEngine::Time::deltaTime());
    // The installer's settings follow the main script.
    EXPECT_EQ(VellumEngine::Application::targetFrameRate(), 30);
    EXPECT_EQ(VellumEngine::QualitySettings::vSyncCount(), 0);
}

TEST_F(ScriptHostTest, CallFunctionAndClose) {
    Content("gamelua/Game.lua", "function Start() end function add(a, b) return a + b, 'sum' end");
    Boot();
    LuaManager* host = LuaManager::instance.get();
    ASSERT_TRUE(host);
    // The result holds all return values in order, and it is empty when the function does not
    // exist, so it is tested before it is read.
    auto r = host->CallFunction("add", 2, 3);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].number(), 5);
    EXPECT_EQ((*r)[1].string(), "sum");
    QuillTest::ConsoleCapture console;
    EXPECT_FALSE(host->CallFunction("missing", 1));
    EXPECT_TRUE(console.Contains("Lua function missing not exists"));
    // `error` is Lua's own function. A missing function is logged and gives an empty result, while
    // one that raises reaches the caller as an exception.
    EXPECT_THROW(host->CallFunction("error", std::string("raised")), QuillLua::LuaError);
    host->Close();
    host->Close();  // the second call finds nothing left
    EXPECT_EQ(host->lua(), nullptr);
    // On a closed host a call gives the same empty result as a missing function does, even for a
    // name that worked before.
    EXPECT_FALSE(host->CallFunction("add", 1, 2));
    EXPECT_EQ(LuaManager::instance.get(), host);  // still the host until it is destroyed
    Frames(2);  // the driver keeps calling gameTick on the closed host: nothing happens
}

TEST_F(ScriptHostTest, AScriptClosingItsOwnVMClosesItAfterTheCall) {
    Content("gamelua/Game.lua", "ticks = 0 function gameTick() ticks = ticks + 1 end function Start() end");
    Boot();
    LuaManager* host = LuaManager::instance.get();
    ASSERT_TRUE(host);
    // The chunk asks for the close while the VM is executing it. Freeing the Lua state at that
    // moment would pull it away from under the running call, so the close is put off.
    host->LuaDoString("Quillbase.LuaManager.instance:Close() afterClose = 'still running'");
    ASSERT_NE(host->lua(), nullptr);  // the chunk ran to its end in an open VM
    lua_getglobal(host->lua()->L(), "afterClose");
    EXPECT_STREQ(lua_tostring(host->lua()->L(), -1), "still running");
    lua_pop(host->lua()->L(), 1);
    Frames(1);
    EXPECT_EQ(host->lua(), nullptr);  // closed in the frame's delayed calls
    Frames(2);                        // and the frames go on
}

TEST_F(ScriptHostTest, AFailingGameTickDoesNotStopTheFrames) {
    Content("gamelua/Game.lua", R"(
        frames = 0
        function Start() GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostTickCallBack(function() frames = frames + 1 end) end
        function gameTick() error("tick failed") end
    )");
    Boot();
    QuillTest::ConsoleCapture console;
    Frames(4);
    // The hub's callback runs before gameTick in each frame, so its count goes on although
    // gameTick fails every time.
    EXPECT_EQ(Global("frames"), 4 + 4);  // booted frames and these
    // The capture began after the boot, so these are the errors of the last four frames, at least
    // one for each.
    EXPECT_GE(console.Count("tick failed"), 4);
}

TEST_F(ScriptHostTest, FrameRateLabel) {
    Content("gamelua/Game.lua", "function Start() Quillbase.LuaManager.instance:showFPS(true) end");
    Boot();
    Frames(30);
    const auto& drawn = VellumEngine::GUI::LastFrame();
    ASSERT_EQ(drawn.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(drawn[0].text.rfind("FPS: ", 0), 0u);
    EXPECT_EQ(drawn[0].fontSize, 32);
    EXPECT_EQ(drawn[0].rect, (VellumEngine::Rect{0, 0, 100, 100}));
    EXPECT_EQ(drawn[0].color, (VellumEngine::Color{0, 0, 0, 1}));
    auto* driver = VellumEngine::GameObject::Find("Driver")->GetComponent<Driver>();
    EXPECT_NEAR(driver->fps(), 30, 1);  // 1/30 s a frame on the virtual clock
    // to_chars writes no terminator, so one byte is held back for the zero stored at the returned
    // end. Without a precision it gives the shortest digits that read back as the same value, the
    // form the label is expected to show.
    char shortest[32];
    *std::to_chars(shortest, shortest + sizeof shortest - 1, driver->fps()).ptr = 0;
    EXPECT_EQ(drawn[0].text, std::string("FPS: ") + shortest);
}

TEST_F(ScriptHostTest, RestartCycleRunsTheGameAgain) {
    // The failing run changes an entry script, as a developer's fix would: the desktop
    // restart then goes at once.
    Content("gamelua/Game.lua", R"(
        local marker = VellumEngine.Application.persistentDataPath .. "/ran"
        function Start()
            if not System.IO.File.Exists(marker) then
                System.IO.Directory.CreateDirectory(VellumEngine.Application.persistentDataPath)
                System.IO.File.WriteAllText(marker, "x")
                System.IO.File.WriteAllText(Quillbase.Util.DataPath .. "gamelua/GameConfig.lua", "-- fixed")
                error("fails once")
            end
            second = true
        end
    )");
    QuillTest::ConsoleCapture console;
    // Eight frames have to cover the failing run, the restart and the second run. The marker file
    // outlives the first VM and tells the second run not to fail.
    Boot(8);
    EXPECT_EQ(console.Count("######Game.lua####ERROR###lua文件出错,删除解压重启#####"), 1);
    EXPECT_TRUE(console.Contains("fails once"));
    // The first run has rewritten GameConfig.lua, which counts as a changed entry script, so the
    // restart does not pause.
    EXPECT_EQ(console.Count("the restart waits"), 0);
    ASSERT_TRUE(LuaManager::instance);
    EXPECT_TRUE(Bool("second"));
    EXPECT_TRUE(std::filesystem::exists(ContentDir() + "/gamelua/Game.lua"));  // the shipped script stays
    EXPECT_EQ(console.Count("######删除文件#####"), 0);
}

TEST_F(ScriptHostTest, EveryKindOfMainScriptFailureTakesTheFailurePath) {
    struct Case {
        const char* name;
        const char* gameLua;  // null: no Game.lua at all
        const char* errorText;
    };
    const Case cases[] = {
        {"missing", nullptr, "cannot open Game.lua"},
        {"syntax", "function Start( end", "Game.lua:1:"},
        {"run time", "local x = nil; x.field = 1", "attempt to index local 'x'"},
        {"in Start", "function Start() error('start failed') end", "start failed"},
    };
    for (const Case& c : cases) {
        // Clears away the script of the case before, so that the entry without a Game.lua really
        // finds none.
        std::filesystem::remove(ContentDir() + "/gamelua/Game.lua");
        if (c.gameLua) Content("gamelua/Game.lua", c.gameLua);
        // Each case starts from a fresh engine. The virtual clock is set again after the reset,
        // and both come before the boot.
        VellumEngine::Engine::Instance().Reset();
        VellumEngine::Engine::Instance().UseVirtualClock(1.0 / 30.0);
        QuillTest::ConsoleCapture console;
        Boot(6);
        std::string failureLine;
        // The error text is expected in the same message as the fixed failure line, so the whole
        // message is kept; with several matches the last one counts.
        for (const auto& m : console.messages())
            if (m.text.rfind("######Game.lua####ERROR###lua文件出错,删除解压重启#####", 0) == 0) failureLine = m.text;
        EXPECT_NE(failureLine.find(c.errorText), std::string::npos) << c.name << ": " << failureLine;
        // The restart scene ends the failed run; on the desktop, where the entry scripts are
        // the only copy, it then waits for one of them to change instead of failing again.
        EXPECT_EQ(VellumEngine::SceneManager::activeSceneName(), "RestartScene") << c.name;
        EXPECT_FALSE(LuaManager::instance) << c.name;
        // One start within the six frames: the failed script is not tried again while nothing has
        // changed.
        EXPECT_EQ(console.Count("LuaManager start 2"), 1) << c.name;
        EXPECT_EQ(console.Count("the restart waits until one of the entry scripts changes: " + ContentDir() +
                                "/gamelua/Game.lua"), 1) << c.name;
    }
}

TEST_F(ScriptHostTest, ScriptsInTheWorkingDirectoryDoNotShadowTheGames) {
    // The script also requires `socket`, so the check covers modules found through the search path
    // as well as the main script.
    Content("gamelua/Game.lua", "function Start() ranGame = true; socketIsShadow = require('socket').shadow == true end");
    // The folder the player happens to be started from holds scripts of the same names.
    const std::filesystem::path elsewhere = dir_ / "elsewhere";
    QuillTest::WriteFile(elsewhere / "Game.lua", "function Start() ranShadow = true end");
    QuillTest::WriteFile(elsewhere / "socket.lua", "return { shadow = true }");
    QuillTest::WriteFile(elsewhere / "gamelua/Game.lua", "function Start() ranShadow = true end");
    // The working directory belongs to the whole process. It is put back straight after the boot,
    // before an ASSERT could leave the test and strand later ones in the wrong folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere);
    Boot();
    std::filesystem::current_path(previous);

    ASSERT_TRUE(LuaManager::instance);
    EXPECT_TRUE(Bool("ranGame"));
    EXPECT_FALSE(Bool("ranShadow"));
    EXPECT_FALSE(Bool("socketIsShadow"));
    // No search entry is relative to the working directory, in the loader or in the VM's
    // own paths.
    for (const std::string& pattern : LuaManager::instance->loader()->searchPaths())
        EXPECT_FALSE(pattern.starts_with("./") || pattern.starts_with(".\\")) << pattern;
    lua_State* L = LuaManager::instance->lua()->L();
    for (const char* field : {"path", "cpath"}) {
        lua_getglobal(L, "package");
        lua_getfield(L, -1, field);
        // The added semicolon lets one search cover the first entry too: "./?.lua;..." becomes
        // ";./?.lua;...". The text is copied into the string before the pop, after which Lua's
        // pointer may no longer be valid.
        std::string value = std::string(";") + lua_tostring(L, -1);
        lua_pop(L, 2);
        EXPECT_EQ(value.find(";./"), std::string::npos) << "package." << field << " = " << value;
        // Guards against passing merely because the path was emptied: an entry with a directory
        // and the ? placeholder must remain.
        EXPECT_NE(value.find("/?."), std::string::npos) << "package." << field << " keeps its other entries: " << value;
    }
}
