#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/render/Camera.h"
#include "lua/LuaObjects.h"
#include "lua/EngineBindings.h"
#include "lua/LuaBinder.h"
#include "lua/LuaFileLoader.h"
#include "lua/LuaVM.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace QuillLua;

namespace {
// A plain class with every kind of member the scripts meet.
class Counter {
public:
    int value = 0;
    int step = 1;
    VellumEngine::Vector3 where;
    VellumEngine::Vector2 spot;
    VellumEngine::Color tint;
    // Counts calls of the constructor without arguments; New(5) leaves it alone. It is a
    // process-wide static that outlives each VM, so a test must set it before relying on it.
    static int created;
    void Add(int n) { value += n; }
    int Twice() const { return value * 2; }
    void Fail() { throw std::runtime_error("counter broke"); }
};
int Counter::created = 0;

// A class derived from Counter, for what derived classes inherit.
class LimitedCounter : public Counter {};
class SumCounter : public Counter {};

class BindingTest : public QuillTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        vm = std::make_unique<LuaVM>();
        LuaBinder b(*vm);
        b.BeginModule("Game");
        b.BeginModule("Parts");
        b.Class<Counter>("Counter")
            .Constructor([] { ++Counter::created; return std::make_shared<Counter>(); },
                         [](int start) { auto c = std::make_shared<Counter>(); c->value = start; return c; })
            .Method("Add", &Counter::Add)
            .Method("Add", [](Counter& c, std::string text) { c.value += int(text.size()); })
            .Method("Twice", &Counter::Twice)
            .Method("Fail", &Counter::Fail)
            .Method("Sum", Defaults(2), [](Counter&, int a, std::optional<int> b, std::optional<int> c) {
                return a + b.value_or(10) + c.value_or(100);
            })
            .Field("step", &Counter::step)
            .Property("where", [](Counter& c) { return c.where; }, [](Counter& c, VellumEngine::Vector3 v) { c.where = v; })
            .Property("spot", Leaf{}, [](Counter& c) { return c.spot; }, [](Counter& c, VellumEngine::Vector2 v) { c.spot = v; })
            .Property("tint", [](Counter& c) { return c.tint; }, [](Counter& c, VellumEngine::Color v) { c.tint = v; })
            .Property("value", [](Counter& c) { return c.value; })
            .StaticProperty("created", [] { return Counter::created; }, [](int n) { Counter::created = n; })
            .StaticProperty("origin", [] { return std::string("native"); })
            .Constant("Limit", 42)
            .End();
        b.Class<LimitedCounter, Counter>("LimitedCounter").Constructor([] { return std::make_shared<LimitedCounter>(); }).End();
        b.EndModule();
        b.EndModule();
        b.BeginModule("VellumEngine");
        RegisterEngineClasses(b);
        b.EndModule();
    }
    void TearDown() override {
        vm.reset();
        EngineFixture::TearDown();
    }
    // Runs a chunk and returns the error text, or "" when it ran.
    std::string Run(const std::string& chunk) {
        try {
            vm->DoString(chunk);
            return "";
        } catch (const LuaError& e) {
            return e.what();
        }
    }
    double Number(const std::string& global) {
        lua_getglobal(vm->L(), global.c_str());
        double v = lua_tonumber(vm->L(), -1);
        lua_pop(vm->L(), 1);
        return v;
    }
    std::string Text(const std::string& global) {
        lua_getglobal(vm->L(), global.c_str());
        const char* s = lua_tostring(vm->L(), -1);
        std::string v = lua_isboolean(vm->L(), -1) ? (lua_toboolean(vm->L(), -1) ? "true" : "false") : s ? s : "<nil>";
        lua_pop(vm->L(), 1);
        return v;
    }
    std::unique_ptr<LuaVM> vm;
};
}  // namespace

TEST_F(BindingTest, MethodsFieldsPropertiesStaticsAndConstants) {
    ASSERT_EQ(Run(R"(
        local C = Game.Parts.Counter
        local c = C.New(5)
        c:Add(3)
        c:Add("abcd")            -- the text form of Add
        c.step = 7
        r_value, r_twice, r_step = c.value, c:Twice(), c.step
        r_sum1, r_sum2, r_sum3 = c:Sum(1), c:Sum(1, 2), c:Sum(1, 2, 3)
        C.created = 0
        C.New()
        r_created, r_limit = C.created, C.Limit
        r_name = tostring(C)
        r_obj = tostring(c)
    )"), "");
    // Starts at 5, plus 3, plus the 4 characters of "abcd", makes 12; Twice then gives 24.
    EXPECT_EQ(Number("r_value"), 12);
    EXPECT_EQ(Number("r_twice"), 24);
    EXPECT_EQ(Number("r_step"), 7);
    EXPECT_EQ(Number("r_sum1"), 111);
    EXPECT_EQ(Number("r_sum2"), 103);
    EXPECT_EQ(Number("r_sum3"), 6);
    // The script sets the count to 0 after New(5), so the single New() that follows makes it 1.
    EXPECT_EQ(Number("r_created"), 1);
    EXPECT_EQ(Number("r_limit"), 42);
    EXPECT_EQ(Text("r_name"), "Game.Parts.Counter");
    EXPECT_EQ(Text("r_obj"), "Game.Parts.Counter");
}

TEST_F(BindingTest, WrongArgumentsRaiseTheExactTexts) {
    struct Case {
        const char* chunk;
        const char* error;
    };
    // Add(5, 1) is called with a dot, so 5 stands where the Counter should be and is refused like
    // any other wrong argument. New(1, 2) has too many arguments for either constructor, and
    // New('x') the wrong type.
    const Case cases[] = {
        {"Game.Parts.Counter.New():Add()", "invalid arguments to method: Game.Parts.Counter.Add"},
        {"Game.Parts.Counter.New():Add(true)", "invalid arguments to method: Game.Parts.Counter.Add"},
        {"Game.Parts.Counter.New():Sum()", "invalid arguments to method: Game.Parts.Counter.Sum"},
        {"Game.Parts.Counter.New():Sum(1, 2, 3, 4)", "invalid arguments to method: Game.Parts.Counter.Sum"},
        {"Game.Parts.Counter.Add(5, 1)", "invalid arguments to method: Game.Parts.Counter.Add"},
        {"Game.Parts.Counter.New(1, 2)", "invalid arguments to ctor method: Game.Parts.Counter.New"},
        {"Game.Parts.Counter.New('x')", "invalid arguments to ctor method: Game.Parts.Counter.New"},
        {"Game.Parts.Counter.New():Fail()", "counter broke"},
        {"Game.Parts.Counter.New().value = 3", "field or property 'value' of Game.Parts.Counter does not exist or cannot be set"},
    };
    // Looks for the expected text inside the error rather than comparing the whole, since the
    // error may carry more, such as a position or a traceback.
    for (const Case& c : cases) {
        std::string error = Run(c.chunk);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.chunk << " gave: " << error;
    }
    // The VM carries on after every one of them.
    EXPECT_EQ(Run("r_ok = Game.Parts.Counter.New(2):Twice()"), "");
    EXPECT_EQ(Number("r_ok"), 4);
}

TEST_F(BindingTest, ReadOnlyStaticsRefuseAssignmentInDerivedClassesToo) {
    struct Case {
        const char* chunk;
        const char* error;  // "" when the assignment is allowed
    };
    // The error names the class that the script assigned through, even when the static was
    // declared by its base. A name that no registration knows, such as "extra", may be added to a
    // class freely.
    const Case cases[] = {
        {"Game.Parts.Counter.origin = 'x'", "field or property 'origin' of Game.Parts.Counter does not exist or cannot be set"},
        {"Game.Parts.Counter.Limit = 1", "field or property 'Limit' of Game.Parts.Counter does not exist or cannot be set"},
        {"Game.Parts.LimitedCounter.origin = 'x'",
         "field or property 'origin' of Game.Parts.LimitedCounter does not exist or cannot be set"},
        {"Game.Parts.LimitedCounter.Limit = 1", "field or property 'Limit' of Game.Parts.LimitedCounter does not exist or cannot be set"},
        {"Game.Parts.LimitedCounter.created = 5", ""},
        {"Game.Parts.Counter.extra = 5", ""},
    };
    // The cases share one VM, and the two allowed assignments leave created and extra at 5 for the
    // checks after the loop.
    for (const Case& c : cases) {
        std::string error = Run(c.chunk);
        if (*c.error) EXPECT_NE(error.find(c.error), std::string::npos) << c.chunk << " gave: " << error;
        else EXPECT_EQ(error, "") << c.chunk;
    }
    // Reads everything again to show that the refused writes changed nothing. D.New().Limit also
    // reaches the base's constant through an instance of the derived class.
    ASSERT_EQ(Run(R"(
        local C, D = Game.Parts.Counter, Game.Parts.LimitedCounter
        r_values = table.concat({C.origin, C.Limit, D.origin, D.Limit, D.New().Limit, C.extra}, ",")
    )"), "");
    EXPECT_EQ(Text("r_values"), "native,42,native,42,42,5");
    EXPECT_EQ(Counter::created, 5);  // the derived class's setter is the base's
}

// Both methods are registered with the same lambda, so its C++ type is the same for both. Anything
// kept per type instead of per registration would mix up their argument counts or their error
// names.
TEST_F(BindingTest, OneCallableRegisteredTwiceKeepsEachRegistrationsCountsAndTexts) {
    {
        // No module is open here, so the class becomes the global Twice and its errors begin with
        // "Twice." alone.
        LuaBinder b(*vm);
        auto sum = [](Counter& c, int a, std::optional<int> more) { return c.value + a + more.value_or(0); };
        b.Class<SumCounter, Counter>("Twice")
            .Constructor([] { return std::make_shared<SumCounter>(); })
            .Method("Strict", sum)
            .Method("Lenient", Defaults(1), sum)
            .End();
    }
    struct Case {
        const char* chunk;
        const char* error;  // "" when the call is fine
    };
    // An std::optional parameter does not by itself make an argument omissible: Strict(1) fails
    // although the second parameter is optional. Lenient(1) works because its registration says
    // Defaults(1), yet its first argument stays required.
    const Case cases[] = {
        {"r = Twice.New():Strict(1, 2)", ""},
        {"r = Twice.New():Strict(1)", "invalid arguments to method: Twice.Strict"},
        {"r = Twice.New():Strict(1, 2, 3)", "invalid arguments to method: Twice.Strict"},
        {"r = Twice.New():Strict('x', 2)", "invalid arguments to method: Twice.Strict"},
        {"r = Twice.New():Lenient(1)", ""},
        {"r = Twice.New():Lenient()", "invalid arguments to method: Twice.Lenient"},
        {"r = Twice.New():Lenient({}, 1)", "invalid arguments to method: Twice.Lenient"},
    };
    for (const Case& c : cases) {
        std::string error = Run(c.chunk);
        if (*c.error) EXPECT_NE(error.find(c.error), std::string::npos) << c.chunk << " gave: " << error;
        else EXPECT_EQ(error, "") << c.chunk;
    }
}

TEST_F(BindingTest, EngineObjectsAreHandlesThatTurnNull) {
    VellumEngine::GameObject* go = VellumEngine::GameObject::Create("hero");
    // rawequal shows that both lookups give one and the same Lua value, not two that merely
    // compare equal. "held" is a global so that the handle outlives this chunk and can be tried
    // again after the object is destroyed.
    ASSERT_EQ(Run(R"(
        local a = VellumEngine.GameObject.Find("hero")
        local b = VellumEngine.GameObject.Find("hero")
        r_same = (a == b) and rawequal(a, b)
        r_text = tostring(a)
        r_transformOwner = a.transform.gameObject == a
        held = a
        r_noNew = VellumEngine.Transform.New == nil
    )"), "");
    EXPECT_EQ(Text("r_same"), "true");
    EXPECT_EQ(Text("r_text"), "hero (VellumEngine.GameObject)");
    EXPECT_EQ(Text("r_transformOwner"), "true");
    EXPECT_EQ(Text("r_noNew"), "true");
    VellumEngine::Object::Destroy(go);
    Frames(1);
    // SetActive comes last because it raises the error; the two assignments before it have already
    // run, so their globals can be read although the chunk failed.
    std::string error = Run("r_null = tostring(held); r_isnil = VellumEngine.Object.IsNull(held); held:SetActive(false)");
    EXPECT_NE(error.find("has been destroyed"), std::string::npos) << error;
    EXPECT_EQ(Text("r_null"), "null");
    EXPECT_EQ(Text("r_isnil"), "true");
}

// Math values cross as tables of the base script's classes, through the ordinary path
// (where, tint), and through the FFI for Leaf properties (spot, the transform's vectors).
// Each case runs 300 times, so that it runs compiled too, and gives the same answer throughout.
TEST_F(BindingTest, MathPropertiesReadAndWriteTheirValues) {
    vm->Start();
    VellumEngine::GameObject* go = VellumEngine::GameObject::Create("moved");
    ASSERT_EQ(Run("t = VellumEngine.GameObject.Find('moved').transform c = Game.Parts.Counter.New()"), "");
    struct Case {
        const char* name;
        const char* script;  // sets r, the same every time
        const char* expected;
    } cases[] = {
        {"position", "t.position = Vector3.New(1, 2, 3) local p = t.position r = p.x .. ',' .. p.y .. ',' .. p.z", "1,2,3"},
        {"missing fields read as 0", "t.localScale = { x = 2 } local s = t.localScale r = s.x .. ',' .. s.y .. ',' .. s.z", "2,0,0"},
        {"non-numbers read as 0", "t.localPosition = { x = '1', y = 5 } local p = t.localPosition r = p.x .. ',' .. p.y .. ',' .. p.z",
         "0,5,0"},
        {"euler angles", "t.eulerAngles = { x = 0, y = 90, z = 0 } r = math.floor(t.eulerAngles.y + 0.5)", "90"},
        {"a Vector3 comes back", "r = tostring(getmetatable(t.position) == Vector3) .. tostring(getmetatable(c.where) == Vector3)",
         "truetrue"},
        {"a read is a copy", "local p = t.position p.x = 99 r = t.position.x == 99 and 'shared' or 'copy'", "copy"},
        {"ordinary Vector3", "c.where = { x = 4, z = 6 } r = c.where.x .. ',' .. c.where.y .. ',' .. c.where.z", "4,0,6"},
        {"leaf Vector2", "c.spot = { x = 7, y = 8 } r = c.spot.x .. ',' .. c.spot.y .. ',' .. tostring(c.spot.z)", "7,8,nil"},
        {"a colour without alpha is opaque", "c.tint = { r = 1, g = 0.5, b = 0 } r = c.tint.g .. ',' .. c.tint.a", "0.5,1"},
    };
    for (const Case& c : cases) {
        std::string loop = std::string("for i = 1, 300 do ") + c.script + " if i == 1 then first = r elseif r ~= first then r = 'changed: ' .. r break end end";
        EXPECT_EQ(Run(loop), "") << c.name;
        EXPECT_EQ(Text("r"), c.expected) << c.name;
    }
    EXPECT_EQ(go->transform()->localScale().x, 2);
    for (const char* wrong : {"t.position = 5", "t.position = nil", "c.spot = 'x'", "c.where = true"}) {
        std::string error = Run(std::string("for i = 1, 300 do ") + wrong + " end");
        EXPECT_NE(error.find("invalid arguments to method: "), std::string::npos) << wrong << ": " << error;
    }
    ASSERT_EQ(Run("held = t"), "");
    VellumEngine::Object::Destroy(go);
    Frames(1);
    for (const char* use : {"local p = held.position", "held.position = Vector3.New(1, 1, 1)", "held.localScale = { x = 1 }"}) {
        std::string error = Run(std::string("for i = 1, 300 do ") + use + " end");
        EXPECT_NE(error.find("has been destroyed"), std::string::npos) << use << ": " << error;
    }
}

TEST_F(BindingTest, FunctionReferencesDoNothingOnceReleasedOrClosed) {
    ASSERT_EQ(Run("calls = 0; function bump(n) calls = calls + n; return calls, 'x' end"), "");
    lua_getglobal(vm->L(), "bump");
    // The reference is made from the stack slot at -1 and has to work after that slot is popped.
    LuaFunction f(vm->L(), -1);
    lua_pop(vm->L(), 1);
    f.Invoke(2);
    // Call returns every result of the function: the running total, 2 + 3 = 5, and the string 'x'.
    auto results = f.Call(3);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].number(), 5);
    EXPECT_EQ(results[1].string(), "x");
    // A copy has a life of its own: releasing f leaves it callable. The total ends at 5 + 1 = 6,
    // where a call through the released f would have added 100.
    LuaFunction copy = f;
    f.Release();
    f.Invoke(100);  // released: nothing
    copy.Invoke(1);
    EXPECT_EQ(Number("calls"), 6);
    // Closes the VM while copy still refers to a function in it; from then on the reference must
    // report itself invalid and its calls must do nothing.
    vm->Close();
    EXPECT_FALSE(copy.valid());
    EXPECT_NO_THROW(copy.Invoke(1));  // VM closed: nothing
    EXPECT_TRUE(copy.Call(1).empty());
}

TEST_F(BindingTest, ScriptErrorsComeBackWithTheScriptStack) {
    ASSERT_EQ(Run("function explode() error('boom') end"), "");
    lua_getglobal(vm->L(), "explode");
    LuaFunction f(vm->L(), -1);
    lua_pop(vm->L(), 1);
    try {
        f.Invoke();
        FAIL() << "no error";
    } catch (const LuaError& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("boom"), std::string::npos);
        EXPECT_NE(text.find("stack traceback"), std::string::npos);
    }
    // The failed call must leave nothing on the Lua stack, or repeated errors would slowly fill
    // it.
    EXPECT_EQ(lua_gettop(vm->L()), 0);
}

TEST_F(BindingTest, BytesAndInt64Values) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is passed as a string. Going
    // through a Lua number would round it to 9007199254740992.
    ASSERT_EQ(Run(R"(
        local big = int64.new("9007199254740993")
        r_big = tostring(big)
        r_sum = tostring(big + 1)
        r_less = int64.new(3) < int64.new(4)
        r_concat = "n=" .. int64.new(12)
    )"), "");
    EXPECT_EQ(Text("r_big"), "9007199254740993");
    EXPECT_EQ(Text("r_sum"), "9007199254740994");
    EXPECT_EQ(Text("r_less"), "true");
    EXPECT_EQ(Text("r_concat"), "n=12");

    // The zero byte in the middle shows that the length is carried along and not found by a
    // terminator. Indexes start at 1 as in Lua tables, so b[4] is past the end and gives nil.
    PushBytes(vm->L(), VellumEngine::MakeBytes({0x41, 0x00, 0xFF}));
    lua_setglobal(vm->L(), "b");
    ASSERT_EQ(Run("r_len, r_first, r_last, r_out, r_str = #b, b[1], b[3], b[4], b:str()"), "");
    EXPECT_EQ(Number("r_len"), 3);
    EXPECT_EQ(Number("r_first"), 0x41);
    EXPECT_EQ(Number("r_last"), 255);
    EXPECT_EQ(Text("r_out"), "<nil>");
    lua_getglobal(vm->L(), "r_str");
    size_t n = 0;
    // Asks for the length as well, since a plain C string would stop after "A". The comparison
    // comes before the pop, while s is still valid.
    const char* s = lua_tolstring(vm->L(), -1, &n);
    EXPECT_EQ(std::string(s, n), std::string("A\0\xFF", 3));
    lua_pop(vm->L(), 1);
}

TEST_F(BindingTest, RunawayScriptsFailAsScriptErrors) {
    // The addition after the inner call keeps it from being a tail call, so each level takes stack
    // space. A plain "return f(n + 1)" would loop forever instead.
    std::string overflow = Run("local function f(n) return 1 + f(n + 1) end f(1)");
    EXPECT_NE(overflow.find("stack overflow"), std::string::npos) << overflow;
    // A VM of its own with a limit of 64 * 1048576 = 67108864 bytes, so that running out does not
    // touch the fixture's VM. Appending i makes each string different; Lua would store equal
    // strings once. At over 1000 bytes apiece, fewer than 70000 of them reach the limit.
    LuaVM small(64u << 20);
    try {
        small.DoString("local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end");
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("not enough memory"), std::string::npos) << e.what();
    }
    // The table was local to the failed chunk, so its memory can be collected and the VM has room
    // to run again.
    EXPECT_NO_THROW(small.DoString("x = 1"));
}

TEST(LuaVMMemoryTest, AfterARefusalTheErrorPathHasRoomAndARunawayIsRefusedAgain) {
    constexpr size_t kLimit = 32u << 20;
    LuaVM small(kLimit);
    for (int round = 0; round < 3; ++round) {
        try {
            small.DoString("local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end");
            FAIL() << "no error in round " << round;
        } catch (const LuaError& e) {
            EXPECT_NE(std::string(e.what()).find("not enough memory"), std::string::npos) << e.what();
        }
        EXPECT_LE(small.core()->memoryInUse, kLimit + (1u << 20));  // the limit and its grace at most
        // The garbage is still there: the error path runs in the grace.
        EXPECT_NO_THROW(small.DoString("message = 'recovered ' .. string.rep('y', 4000)")) << round;
        small.Collect();
        EXPECT_FALSE(small.core()->memoryReserveOpen) << "room again after a collection, round " << round;
    }
}

TEST(LuaFileLoaderTest, SearchListOrderAndRules) {
    QuillTest::TempDir dir;
    QuillTest::WriteFile(dir / "a/mod.lua", "return 'from a'");
    QuillTest::WriteFile(dir / "b/mod.lua", "return 'from b'");
    QuillTest::WriteFile(dir / "b/pkg/inner.lua", "return 'inner'");
    LuaFileLoader loader;
    EXPECT_THROW(loader.AddSearchPath("relative/folder"), LuaError);
    loader.AddSearchPath(dir.str() + "\\a");  // backslashes become slashes
    // A trailing slash is accepted. The three accepted calls leave two entries, because the last
    // one names the first folder again in another spelling.
    loader.AddSearchPath(dir / "b/");
    loader.AddSearchPath(dir / "a");          // already listed
    ASSERT_EQ(loader.searchPaths().size(), 2u);
    EXPECT_EQ(loader.searchPaths()[0], dir.str() + "/a/?.lua");
    // Both folders hold mod.lua, and the one added first wins. The name may be given with or
    // without ".lua".
    EXPECT_EQ(*loader.FindFile("mod"), dir / "a/mod.lua");
    EXPECT_EQ(*loader.FindFile("mod.lua"), dir / "a/mod.lua");
    EXPECT_FALSE(loader.FindFile("missing"));

    LuaVM vm;
    loader.InstallInto(vm.L());
    // The dot in 'pkg.inner' stands for a folder, which leads to b/pkg/inner.lua; folder a has no
    // such file, so the search goes on to the second entry. cjson must be present without any file
    // for it.
    vm.DoString("r1 = require 'mod'; r2 = require 'pkg.inner'; r3 = package.loaded['cjson'] ~= nil");
    lua_getglobal(vm.L(), "r1");
    EXPECT_STREQ(lua_tostring(vm.L(), -1), "from a");
    lua_getglobal(vm.L(), "r2");
    EXPECT_STREQ(lua_tostring(vm.L(), -1), "inner");
    lua_pop(vm.L(), 2);
    EXPECT_THROW(vm.DoFile("missing"), LuaError);
}

namespace {
// Behaviours of a module registered before the engine's: their base is not there yet.
class Probe : public VellumEngine::Behaviour {
public:
    int level = 1;
};
class SubProbe : public Probe {
public:
    int depth = 2;
};
}  // namespace

TEST(EarlyClassTest, AClassRegisteredBeforeItsBaseGetsTheBasesMembersAndItsPlace) {
    // Clears the engine before and after, so that objects of one test do not reach another. The
    // inner block destroys the VM before the second Reset.
    VellumEngine::Engine::Instance().Reset();
    {
        LuaVM vm;
        LuaBinder b(vm);
        // Uses no fixture because BindingTest registers the engine classes in SetUp, while here
        // Probe and SubProbe must come before Behaviour.
        b.Class<Probe, VellumEngine::Behaviour>("Probe").Field("level", &Probe::level).Addable().End();
        b.Class<SubProbe, Probe>("SubProbe").Field("depth", &SubProbe::depth).Addable().End();
        b.BeginModule("VellumEngine");
        RegisterEngineClasses(b);
        b.EndModule();
        // Has to follow RegisterEngineClasses: the bases named by the early classes exist in the
        // VM only from then on.
        b.CompleteInheritance();
        // "enabled" and "gameObject" come from the engine's side of the chain, "level" from Probe
        // and "depth" from SubProbe. GetComponent(Probe) must find the SubProbe, so the disabled
        // state is read back through the base class.
        vm.DoString(R"(
            local go = VellumEngine.GameObject.New("probe")
            local p = go:AddComponent(SubProbe)
            r = table.concat({tostring(p), tostring(p.enabled), tostring(p.gameObject == go), p.level, p.depth}, " ")
            p.enabled = false
            r2 = tostring(go:GetComponent(Probe).enabled)
        )");
        lua_getglobal(vm.L(), "r");
        EXPECT_STREQ(lua_tostring(vm.L(), -1), "probe (SubProbe) true true 1 2");
        lua_getglobal(vm.L(), "r2");
        EXPECT_STREQ(lua_tostring(vm.L(), -1), "false");
    }
    VellumEngine::Engine::Instance().Reset();
}

// ---- classes registered on their first use ----
namespace {
class Gauge {
public:
    virtual ~Gauge() = default;
    int level = 3;
};
class Dial : public Gauge {};
// Shares a registrar with Dial, to show that using Dial does not register Spare as well.
struct Spare {};
struct Shop {};
struct Meter {
    int reading = 7;
};

void RegisterGauge(LuaBinder& b) {
    b.Class<Gauge>("Gauge")
        .Constructor([] { return std::make_shared<Gauge>(); })
        .Method("Read", [](Gauge& g) { return g.level; })
        .Constant("Max", 10)
        .End();
}
void RegisterMeter(LuaBinder& b) { b.Class<Meter>("Meter").Method("Read", [](Meter& m) { return m.reading; }).End(); }
// Registered before its base's group, in another group.
void RegisterDial(LuaBinder& b) {
    b.Class<Dial, Gauge>("Dial").Constructor([] { return std::make_shared<Dial>(); }).End();
    b.Class<Spare>("Spare").End();
}
}  // namespace

TEST_F(BindingTest, WaitingClassesAreRegisteredByTheirFirstUseWithWhatTheyInherit) {
    {
        LuaBinder b(*vm);
        b.BeginModule("Lab");
        b.Deferred(RegisterDial);
        b.Deferred(RegisterGauge);
        b.Deferred(RegisterMeter);
        // A class handed out by a class that is there from the start.
        b.Class<Shop>("Shop")
            .StaticMethod("MakeMeter", [] { return std::make_shared<Meter>(); })
            .End();
        b.EndModule();
    }
    struct Case {
        const char* what;
        const char* chunk;
        const char* expected;
    };
    // The order matters, since the cases share one VM and each use registers something for good.
    // rawget looks into the module table without setting off a registration, so it can tell a
    // waiting class from a registered one.
    const Case cases[] = {
        {"nothing waiting is registered before its first use",
         "r = tostring(rawget(Lab, 'Gauge')) .. ' ' .. tostring(rawget(Lab, 'Dial')) .. ' ' .. tostring(rawget(Lab, 'Meter'))",
         "nil nil nil"},
        {"an object handed to a script registers its class",
         "r = Lab.Shop.MakeMeter():Read() .. ' ' .. tostring(rawget(Lab, 'Meter') ~= nil)", "7 true"},
        {"a derived class named first brings its base's members",
         "local d = Lab.Dial.New(); r = d:Read() .. ' ' .. Lab.Dial.Max .. ' ' .. tostring(Lab.Dial.New ~= Lab.Gauge.New)",
         "3 10 true"},
        {"the other classes of its registrar still wait", "r = tostring(rawget(Lab, 'Spare'))", "nil"},
        {"a name no group registers is nil", "r = tostring(Lab.Nothing)", "nil"},
    };
    for (const Case& c : cases) {
        // Stops at the first chunk that fails, because later cases build on what earlier ones
        // registered.
        ASSERT_EQ(Run(c.chunk), "") << c.what;
        EXPECT_EQ(Text("r"), c.expected) << c.what;
    }
}

TEST_F(BindingTest, AnEngineObjectOfAWaitingClassRegistersItsClassWhenPushed) {
    VellumEngine::GameObject* go = VellumEngine::GameObject::Create("eye");
    auto* camera = go->AddComponent<VellumEngine::Camera>();
    camera->fieldOfView = 50;
    ASSERT_EQ(Run("r_before = tostring(rawget(VellumEngine, 'Camera'))"), "");
    // The native side pushes the object before any script has named Camera, so the push itself has
    // to register the class.
    PushObject(vm->L(), camera);
    lua_setglobal(vm->L(), "held");
    ASSERT_EQ(Run("r_fov = held.fieldOfView; r_name = tostring(held); r_owner = held.gameObject.name"), "");
    EXPECT_EQ(Text("r_before"), "nil");
    EXPECT_EQ(Number("r_fov"), 50);
    EXPECT_EQ(Text("r_name"), "eye (VellumEngine.Camera)");
    EXPECT_EQ(Text("r_owner"), "eye");
}

namespace {
class Lamp : public VellumEngine::Behaviour {
public:
    int brightness = 4;
};
void RegisterLamp(LuaBinder& b) { b.Class<Lamp, VellumEngine::Behaviour>("Lamp").Field("brightness", &Lamp::brightness).Addable().End(); }
// Binds Meter under another name than RegisterMeter does; the two are used in different tests and
// therefore in different VMs.
void RegisterGlobalGauge(LuaBinder& b) {
    b.Class<Meter>("Gauge2").Constructor([] { return std::make_shared<Meter>(); }).Method("Read", [](Meter& m) { return m.reading; }).End();
}
}  // namespace

// The global module's waiting classes are stand-in tables that become the classes.
TEST_F(BindingTest, AWaitingGlobalClassIsTheSameTableBeforeAndAfterItsFirstUse) {
    {
        LuaBinder b(*vm);
        b.Deferred(RegisterLamp);
        b.Deferred(RegisterGlobalGauge);
    }
    // "held" is taken while the class still waits. If first use put a new table in its place,
    // scripts that had stored the old one would be left with a dead class, and the comparison
    // would fail.
    ASSERT_EQ(Run(R"(
        local held = Gauge2               -- taken before any use
        r_read = Gauge2.New():Read()
        r_same = tostring(held == Gauge2 and rawget(_G, "Gauge2") == held)
        r_name = tostring(Gauge2)
        local go = VellumEngine.GameObject.New("desk")
        local lamp = go:AddComponent(Lamp)  -- handing the class over registers it
        r_lamp = lamp.brightness .. " " .. tostring(lamp.enabled) .. " " .. tostring(go:GetComponent(Lamp) == lamp)
    )"), "");
    EXPECT_EQ(Number("r_read"), 7);
    EXPECT_EQ(Text("r_same"), "true");
    EXPECT_EQ(Text("r_name"), "Gauge2");
    EXPECT_EQ(Text("r_lamp"), "4 true true");
}
