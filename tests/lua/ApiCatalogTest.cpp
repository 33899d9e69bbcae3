// The catalog of what registration put where, and the player's whole dump of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "app/ApiDump.h"
#include "lua/LuaBinder.h"
#include "lua/LuaVM.h"
#include "support/EngineFixture.h"

using namespace QuillLua;

namespace {

// A small host type with one field for each way of exposing it: label is bound directly as a
// writable field, level through a getter alone.
struct Gauge {
    int level = 0;
    std::string label;
};
// Adds nothing of its own. It is here so that the dump has a base class to name.
struct Dial : Gauge {};

// Registration records into the catalog only while asked to (the player's --dump-api).
class ApiCatalogTest : public QuillTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The switch is static, so it must be on before a test builds its LuaVM, and registration
        // done earlier would not be in the catalog.
        ApiCatalog::SetRecording(true);
    }
    void TearDown() override {
        // Turned off again so that virtual machines built by other tests do not record.
        ApiCatalog::SetRecording(false);
        EngineFixture::TearDown();
    }
};

// Leaves out the lines that begin with "#", so the expectations hold just the entries.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("#")) lines.push_back(line);
    return lines;
}

// Not run at registration: LazyClass keeps it until a script first names the class. It names only
// "Dial", and the module comes from where LazyClass was called.
void RegisterDial(LuaBinder& b) { b.Class<Dial, Gauge>("Dial").Method("Turn", [](Dial& d, int by) { d.level += by; }).End(); }

TEST_F(ApiCatalogTest, EveryMemberWithEachFormItsCountsAndTypes) {
    LuaVM vm;
    {
        // The inner block ends the binder's life before the catalog is read.
        LuaBinder b(vm);
        b.BeginModule("Lab");
        // The object itself is not counted as an argument, so Scale takes three. Defaults(2) makes
        // the last two optional, which gives "args 1-3" and the bracket after the first type.
        // Registering Set twice gives two lines, one for each form, and a shared pointer as a
        // result is shown with "?" because it may be null.
        b.Class<Gauge>("Gauge")
            .Constructor([] { return std::make_shared<Gauge>(); }, [](int level) { auto g = std::make_shared<Gauge>(); g->level = level; return g; })
            .Method("Set", [](Gauge& g, int level) { g.level = level; })
            .Method("Set", [](Gauge& g, std::string text, LuaFunction done) { g.label = text; (void)done; })
            .Method("Scale", Defaults(2), [](Gauge& g, double by, std::optional<bool> round, LuaValue target) {
                (void)round; (void)target; return g.level * by;
            })
            .StaticMethod("Make", [](std::vector<int> levels, VellumEngine::BytesPtr data) { return int(levels.size() + data->size()); })
            .Field("label", &Gauge::label)
            .Property("level", [](Gauge& g) { return g.level; })
            .StaticProperty("count", [] { return std::int64_t(3); })
            .Constant("Max", 10)
            .Constant("Unit", std::string("mm"))
            .End();
        b.LazyClass("Dial", RegisterDial);
        b.EndModule();
    }
    // Types are written as a script sees them: int and double are both number, a vector of int is
    // {number}, and a 64-bit integer keeps its own name. A property with no setter reads as
    // read-only, and constants show their value, strings in quotes.
    const std::vector<std::string> expected = {
        "module Lab",
        "class Lab.Gauge",
        "  constructor New args 0 () -> Lab.Gauge?",
        "  constructor New args 1 (number) -> Lab.Gauge?",
        "  method Set instance args 1 (number) -> nil",
        "  method Set instance args 2 (string, function) -> nil",
        "  method Scale instance args 1-3 (number[, boolean?, any]) -> number",
        "  method Make static args 2 ({number}, Bytes) -> number",
        "  property label instance string writable",
        "  property level instance number read-only",
        "  property count static int64 read-only",
        "  constant Max = 10",
        "  constant Unit = \"mm\"",
    };
    EXPECT_EQ(Lines(vm.catalog().Dump()), expected);
    // Until it is used, the lazy class is known by name alone and has no lines in the dump.
    EXPECT_EQ(vm.catalog().lazyClasses(), std::vector<std::string>{"Lab.Dial"});

    // Named by a script, the lazy class registers and joins the catalog, marked as such.
    vm.DoString("assert(Lab.Dial ~= nil)");
    std::vector<std::string> lines = Lines(vm.catalog().Dump());
    // Guards the indexing from the end below.
    ASSERT_GE(lines.size(), 2u);
    // The class that registered last is at the end of the dump, so its heading and single method
    // are the last two lines.
    EXPECT_EQ(lines[lines.size() - 2], "class Lab.Dial : Lab.Gauge first-use");
    EXPECT_EQ(lines.back(), "  method Turn instance args 1 (number) -> nil");
}

TEST_F(ApiCatalogTest, PlayerDumpHoldsTheWholeRegistryInItsOrder) {
    const std::string text = Quillbase::ApiDump::Text();
    const std::vector<std::string> lines = Lines(text);
    // Gives the position of a line, or lines.size() when it is absent. Being less than
    // lines.size() therefore means present.
    auto at = [&](const std::string& line) {
        return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
    };
    // Modules in registration order, each once.
    EXPECT_LT(at("module QuillLua"), at("module VellumEngine"));
    // Each comparison also proves that its left side exists, since an absent line would have the
    // largest position. The last module is compared with the size for the same reason.
    EXPECT_LT(at("module VellumEngine"), at("module GameLib.socket"));
    EXPECT_LT(at("module GameLib.socket"), at("module Game.Scene"));
    EXPECT_LT(at("module Game.Scene"), lines.size());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "module VellumEngine"), 1);
    for (const std::string& line : {
             std::string("function QuillLua.WaitForUrl args 2 (VellumEngine.UrlLoad, thread) -> nil"),
             std::string("class VellumEngine.GameObject : VellumEngine.Object engine"),
             std::string("class VellumEngine.SystemInfo first-use"),  // registered for the dump
             std::string("  method setLuaToHostTickCallBack instance args 1 (function) -> nil"),
             std::string("  method DownloadFileWithProgress instance args 2-7 (string, string[, function, any, function, function, number?]) -> nil"),
             std::string("  property initstance static GameLib.hostLua.HostLuaDelegate? writable"),
         })
        EXPECT_LT(at(line), lines.size()) << line;
    EXPECT_LT(at("class GameLib.socket.SocketNative"), at("class GameLib.socket.ByteArray"));
    // An absent SystemInfo line would pass this too, but the loop above has already shown that it
    // is there.
    EXPECT_GT(at("class VellumEngine.SystemInfo first-use"), at("class GameLib.encrypt.Encrypt")) << "first-use classes come last";
}

}  // namespace
