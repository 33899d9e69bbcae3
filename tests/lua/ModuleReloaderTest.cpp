// Live reload of required modules: new code in the old tables, state kept, failures keep the
// old code, and the cases a developer's edits bring (nested tables, local helpers, modules
// that return no table, a file required under two names).
#include <gtest/gtest.h>

#include "lua/LuaFileLoader.h"
#include "lua/LuaVM.h"
#include "lua/ModuleReloader.h"
#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

using namespace QuillLua;

namespace {
class ModuleReloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModuleReloader::SetWatching(true);
        loader_.AddSearchPath(dir_.str());
        loader_.InstallInto(vm_.L());
        vm_.Start();
        ModuleReloader::SetWatching(false);  // only this VM watches
        ASSERT_NE(vm_.moduleReloader(), nullptr);
    }
    std::string Eval(const std::string& expression) {
        vm_.DoString("result = tostring(" + expression + ")");
        lua_getglobal(vm_.L(), "result");
        std::string value = lua_tostring(vm_.L(), -1);
        lua_pop(vm_.L(), 1);
        return value;
    }
    void Write(const std::string& name, const std::string& text) { QuillTest::WriteFile(dir_ / name, text); }

    QuillTest::TempDir dir_;
    LuaFileLoader loader_;
    LuaVM vm_;
};

const char* kModule = R"(
local M = { hits = 0, settings = { speed = 1 } }
local function scale(x) return x * %s end
function M.hit() M.hits = M.hits + 1; return scale(M.hits) end
function M.settings.describe() return "speed " .. M.settings.speed .. " v%s" end
return M
)";

std::string Module(const std::string& factor, const std::string& version) {
    char text[512];
    std::snprintf(text, sizeof text, kModule, factor.c_str(), version.c_str());
    return text;
}
}  // namespace

TEST_F(ModuleReloaderTest, NewCodeRunsInTheOldTableAndItsStateStays) {
    Write("game/enemy.lua", Module("1", "1"));
    vm_.DoString("enemy = require 'game.enemy'; held = enemy.settings; enemy.hit(); enemy.hit(); enemy.settings.speed = 5");
    EXPECT_EQ(Eval("enemy.hit()"), "3");
    EXPECT_EQ(vm_.moduleReloader()->Poll(), 0);  // nothing changed

    QuillTest::ConsoleCapture console;
    Write("game/enemy.lua", Module("10", "2") + "-- edited\n");
    EXPECT_EQ(vm_.moduleReloader()->Poll(), 1);
    EXPECT_EQ(console.Count("reloaded module game.enemy ("), 1);
    EXPECT_EQ(Eval("enemy == package.loaded['game.enemy']"), "true");  // the same table
    EXPECT_EQ(Eval("enemy.hit()"), "40");                      // new code, old count (3 + 1) * 10
    EXPECT_EQ(Eval("held.describe()"), "speed 5 v2");           // a nested table: new function, old value
    EXPECT_EQ(Eval("held == enemy.settings"), "true");
}

TEST_F(ModuleReloaderTest, AFileThatFailsKeepsTheOldCodeAndSaysWhereWithFileAndLine) {
    Write("ui.lua", "local M = {}\nfunction M.label() return 'one' end\nreturn M\n");
    vm_.DoString("ui = require 'ui'");
    struct Case {
        const char* text;
        const char* said;
    } cases[] = {
        {"local M = {}\nfunction M.label() return 'two' end\nreturn M +\n", "ui.lua:4: unexpected symbol near '<eof>'"},
        {"local M = {}\nfunction M.label() return 'two' end\nerror('half done')\nreturn M\n", "ui.lua:3: half done"},
    };
    for (const Case& c : cases) {
        QuillTest::ConsoleCapture console;
        Write("ui.lua", c.text);
        vm_.moduleReloader()->Poll();
        EXPECT_EQ(console.Count("module ui ("), 1) << c.said;
        EXPECT_EQ(console.Count(std::string("keeps its old code: ") + c.said), 1) << c.said;
        EXPECT_EQ(Eval("ui.label()"), "one") << c.said;
    }
    // Fixed: the next change takes.
    Write("ui.lua", "local M = {}\nfunction M.label() return 'three' end\nreturn M\n");
    vm_.moduleReloader()->Poll();
    EXPECT_EQ(Eval("ui.label()"), "three");
}

TEST_F(ModuleReloaderTest, TwoNamesReloadOnceAndAModuleWithoutATableIsLeftAsItIs) {
    Write("util/dup.lua", "local D = {}\nfunction D.name() return 'a' end\nreturn D\n");
    Write("answer.lua", "return function() return 1 end\n");
    vm_.DoString("a = require 'util.dup'; b = require 'util/dup'; answer = require 'answer'");
    QuillTest::ConsoleCapture console;
    Write("util/dup.lua", "local D = {}\nfunction D.name() return 'bb' end\nreturn D\n");
    Write("answer.lua", "return function() return 22 end\n");
    EXPECT_EQ(vm_.moduleReloader()->Poll(), 2);  // one reload per file
    EXPECT_EQ(Eval("a.name() .. b.name()"), "bbbb");
    EXPECT_EQ(console.Count("reloaded module util"), 1);
    EXPECT_EQ(console.Count("module answer ("), 1);
    EXPECT_EQ(console.Count("not a table: the holders keep the old value"), 1);
    EXPECT_EQ(Eval("answer()"), "1");
}

TEST_F(ModuleReloaderTest, ExcludedFilesAndUnchangedRewritesAreNotReloaded) {
    Write("entry.lua", "return { n = 1 }\n");
    Write("same.lua", "return { f = function() return 1 end }\n");
    vm_.moduleReloader()->Exclude(dir_ / "entry.lua");
    vm_.DoString("entry = require 'entry'; same = require 'same'");
    Write("entry.lua", "return { n = 2, more = true }\n");
    Write("same.lua", "return { f = function() return 1 end }\n");  // rewritten, not changed
    EXPECT_EQ(vm_.moduleReloader()->Poll(), 0);
    EXPECT_EQ(Eval("entry.more"), "nil");
}
