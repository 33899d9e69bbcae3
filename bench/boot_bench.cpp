// The per-frame costs of the boot layer, each against a raw baseline.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "BenchRatio.h"
#include "boot/AppConst.h"
#include "boot/BootScenes.h"
#include "boot/HostLuaDelegate.h"
#include "boot/Util.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/platform/Platform.h"
#include "engine/Transform.h"
#include "lua/LuaBinder.h"
#include "lua/LuaVM.h"
#include "script/ApiRegistry.h"
#include "script/LuaManager.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lualib.h>
}

namespace {
using GameLib::hostLua::HostLuaDelegate;

// A small plain class with one integer method, bound through the binding layer.
struct Counter {
    long long total = 0;
    void Add(int n) { total += n; }
};

// The hand-written form of the same method on the same userdata.
int RawAdd(lua_State* L) {
    auto* box = static_cast<QuillLua::Box*>(lua_touserdata(L, 1));
    if (!box || box->kind != QuillLua::UserKind::Box) return luaL_error(L, "not a counter");
    static_cast<Counter*>(box->ptr)->Add(int(luaL_checknumber(L, 2)));
    return 0;
}

// The hand-written form of a transform's vector properties: the object's three numbers in
// and out, no table (upvalue 1 tells which property).
VellumEngine::Transform* RawTransform(lua_State* L) {
    auto* box = static_cast<QuillLua::Box*>(lua_touserdata(L, 1));
    if (!box || box->kind != QuillLua::UserKind::Box || box->handle.expired()) luaL_error(L, "not a transform");
    return static_cast<VellumEngine::Transform*>(box->object);
}
int RawGetVector(lua_State* L) {
    VellumEngine::Transform* t = RawTransform(L);
    VellumEngine::Vector3 v;
    switch (int(lua_tonumber(L, lua_upvalueindex(1)))) {
        case 0: v = t->position(); break;
        case 1: v = t->localPosition(); break;
        case 2: v = t->eulerAngles(); break;
        default: v = t->localScale(); break;
    }
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, v.z);
    return 3;
}
int RawSetVector(lua_State* L) {
    VellumEngine::Transform* t = RawTransform(L);
    VellumEngine::Vector3 v{float(luaL_checknumber(L, 2)), float(luaL_checknumber(L, 3)), float(luaL_checknumber(L, 4))};
    switch (int(lua_tonumber(L, lua_upvalueindex(1)))) {
        case 0: t->setPosition(v); break;
        case 1: t->setLocalPosition(v); break;
        case 2: t->setEulerAngles(v); break;
        default: t->setLocalScale(v); break;
    }
    return 0;
}

struct LuaWithHub {
    QuillLua::LuaVM vm;
    LuaWithHub() {
        Quillbase::ApiRegistry::Register(vm);
        QuillLua::LuaBinder b(vm);
        // Binding files write methods as stateless lambdas, each a guarded C function; one
        // that never calls back into a script may be marked Leaf and is then called through
        // the FFI. The general dispatcher of a member pointer is measured too.
        b.Class<Counter>("Counter")
            .Constructor([] { return std::make_shared<Counter>(); })
            .Method("Add", [](Counter& c, int n) { c.Add(n); })
            .Method("AddLeaf", QuillLua::Leaf{}, [](Counter& c, int n) { c.Add(n); })
            .Method("AddByPointer", &Counter::Add)
            .End();
        // The hand-written function sits in the same class table, so both are reached the
        // same way (c:Add / c:RawAdd) and only the call itself differs.
        lua_pushcfunction(vm.L(), RawAdd);
        lua_setglobal(vm.L(), "rawAdd");
        const char* names[] = {"Position", "LocalPosition", "EulerAngles", "LocalScale"};
        for (int i = 0; i < 4; ++i) {
            lua_pushnumber(vm.L(), i);
            lua_pushcclosure(vm.L(), RawGetVector, 1);
            lua_setglobal(vm.L(), (std::string("rawGet") + names[i]).c_str());
            lua_pushnumber(vm.L(), i);
            lua_pushcclosure(vm.L(), RawSetVector, 1);
            lua_setglobal(vm.L(), (std::string("rawSet") + names[i]).c_str());
        }
        vm.DoString(R"(
            function empty() end
            function gameTick(dt) end
            GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostTickCallBack(empty)
            counter = Counter.New()
            rawset(Counter, "RawAdd", rawAdd)
        )");
    }
};

void BM_HubTick(benchmark::State& state) {
    LuaWithHub lua;
    auto hub = HostLuaDelegate::initstance();
    for (auto _ : state) hub->setHost2LuaTickCallBack(0.033f);
}

void BM_RawPcallFromRegistryRef(benchmark::State& state) {
    LuaWithHub lua;
    lua_State* L = lua.vm.L();
    lua_getglobal(L, "empty");
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // With the traceback handler, as every call of the shell has one.
    for (auto _ : state) {
        const int base = lua_gettop(L);
        lua.vm.PushTraceback(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, 0.033f);
        lua_pcall(L, 1, 0, base + 1);
        lua_settop(L, base);
    }
}

// The host needs a scene object; set up a content folder and boot once.
struct BootedHost {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "quillbase-bench-boot";
    BootedHost() {
        namespace fs = std::filesystem;
        fs::remove_all(dir);
        fs::create_directories(dir / "ShippedContent/gamelua");
        std::ofstream(dir / "ShippedContent/gamelua/Game.lua") << "local h = GameLib.hostLua.HostLuaDelegate.initstance\n"
                                                                  "function Start()\n"
                                                                  "  h:setLuaToHostTickCallBack(function() end)\n"
                                                                  "  h:setLuaToHostFixedCallBack(function() end)\n"
                                                                  "  h:setLuaToHostLateCallBack(function() end)\n"
                                                                  "end\n"
                                                                  "function gameTick(dt) end\n";
        using namespace VellumEngine;
        Console::SetDefaultSinkEnabled(false);
        Platform::SetIdentity(RuntimePlatform::WindowsPlayer);
        Platform::SetDataPath(dir.string());
        Platform::SetStreamingAssetsPath((dir / "ShippedContent").string());
        Quillbase::Util::ResetCaches();
        Engine::Instance().Reset();
        Engine::Instance().UseVirtualClock(1.0 / 30);
        Quillbase::BootScenes::Register();
        Quillbase::BootScenes::EnterInitScene();
        for (int i = 0; i < 5; ++i) Engine::Instance().RunFrame();
    }
    ~BootedHost() {
        VellumEngine::Engine::Instance().Reset();
        std::filesystem::remove_all(dir);
        VellumEngine::Console::SetDefaultSinkEnabled(true);
    }
};

void BM_GameTickThroughCallFunction(benchmark::State& state) {
    BootedHost booted;
    Quillbase::LuaManager* host = Quillbase::LuaManager::instance.get();
    for (auto _ : state) host->CallFunction("gameTick", 0.033f);
}

void BM_RawGetGlobalAndPcall(benchmark::State& state) {
    BootedHost booted;
    QuillLua::LuaVM& vm = *Quillbase::LuaManager::instance->lua();
    lua_State* L = vm.L();
    // With the traceback handler and the results taken, as the host's call does.
    for (auto _ : state) {
        const int base = lua_gettop(L);
        vm.PushTraceback(L);
        lua_getglobal(L, "gameTick");
        lua_pushnumber(L, 0.033f);
        if (lua_pcall(L, 1, LUA_MULTRET, base + 1) == 0) benchmark::DoNotOptimize(lua_gettop(L) - base - 1);
        lua_settop(L, base);
    }
}

void BM_WholeFrame(benchmark::State& state) {
    BootedHost booted;
    VellumEngine::Engine& engine = VellumEngine::Engine::Instance();
    for (auto _ : state) engine.RunFrame();
}

// With jit false the loop runs in the interpreter.
void RunLoop(benchmark::State& state, const char* chunk, bool jit = true) {
    LuaWithHub lua;
    if (!jit) lua.vm.DoString("jit.off()");
    lua.vm.DoString(std::string("function loop(n) ") + chunk + " end");
    lua_State* L = lua.vm.L();
    const int n = 1000;
    for (auto _ : state) {
        lua_getglobal(L, "loop");
        lua_pushnumber(L, n);
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// A script host's VM with the whole script API registered, against a bare VM with the
// standard libraries: what registration adds to every start.
void BM_NewVmWithScriptApi(benchmark::State& state) {
    for (auto _ : state) {
        QuillLua::LuaVM vm;
        Quillbase::ApiRegistry::Register(vm);
        benchmark::DoNotOptimize(vm.L());
    }
}

void BM_RawNewStateWithLibs(benchmark::State& state) {
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        benchmark::DoNotOptimize(L);
        lua_close(L);
    }
}

void BM_BoundMethodInLoop(benchmark::State& state) { RunLoop(state, "local c = counter for i = 1, n do c:Add(i) end"); }
void BM_LeafMethodInLoop(benchmark::State& state) { RunLoop(state, "local c = counter for i = 1, n do c:AddLeaf(i) end"); }
void BM_BoundMemberPointerInLoop(benchmark::State& state) {
    RunLoop(state, "local c = counter for i = 1, n do c:AddByPointer(i) end");
}
void BM_RawCFunctionInLoop(benchmark::State& state) { RunLoop(state, "local c = counter for i = 1, n do c:RawAdd(i) end"); }
// The same loops where the JIT does not run them (a pairs loop, which this LuaJIT does not
// compile, or a device without the JIT): the interpreter calls an FFI function far more
// slowly than a C function.
void BM_BoundMethodInterpreted(benchmark::State& state) { RunLoop(state, "local c = counter for i = 1, n do c:Add(i) end", false); }
void BM_LeafMethodInterpreted(benchmark::State& state) { RunLoop(state, "local c = counter for i = 1, n do c:AddLeaf(i) end", false); }
void BM_RawCFunctionInterpreted(benchmark::State& state) { RunLoop(state, "local c = counter for i = 1, n do c:RawAdd(i) end", false); }

// A million reads and a million writes of a transform's four vector properties, each value
// written back as read: through the script API (a Vector3 table each way) against raw C
// functions taking and returning the three numbers.
constexpr int kTransformRounds = 250000;
void RunTransformLoop(benchmark::State& state, const char* body, bool jit = true) {
    VellumEngine::Engine::Instance().Reset();
    LuaWithHub lua;
    if (!jit) lua.vm.DoString("jit.off()");
    lua.vm.Start();  // the base script's Vector3
    VellumEngine::GameObject* go = VellumEngine::GameObject::Create("moved");
    go->transform()->setLocalScale({1, 2, 3});
    go->transform()->setPosition({4, 5, 6});
    lua_State* L = lua.vm.L();
    QuillLua::PushObject(L, go->transform());
    lua_setglobal(L, "transform");
    lua.vm.DoString(std::string("function loop(n) local t = transform for i = 1, n do ") + body + " end end");
    for (auto _ : state) {
        lua_getglobal(L, "loop");
        lua_pushnumber(L, kTransformRounds);
        if (lua_pcall(L, 1, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kTransformRounds * 8);
    VellumEngine::Engine::Instance().Reset();
}
constexpr const char* kTransformThroughApi =
    "t.position = t.position t.localPosition = t.localPosition t.eulerAngles = t.eulerAngles t.localScale = t.localScale";
constexpr const char* kRawTransformNumbers =
    "rawSetPosition(t, rawGetPosition(t)) rawSetLocalPosition(t, rawGetLocalPosition(t)) "
    "rawSetEulerAngles(t, rawGetEulerAngles(t)) rawSetLocalScale(t, rawGetLocalScale(t))";
void BM_TransformVectorsThroughApi(benchmark::State& state) { RunTransformLoop(state, kTransformThroughApi); }
void BM_RawTransformNumbers(benchmark::State& state) { RunTransformLoop(state, kRawTransformNumbers); }
void BM_TransformVectorsInterpreted(benchmark::State& state) { RunTransformLoop(state, kTransformThroughApi, false); }
void BM_RawTransformNumbersInterpreted(benchmark::State& state) { RunTransformLoop(state, kRawTransformNumbers, false); }
}  // namespace

BENCHMARK(BM_HubTick);
BENCHMARK(BM_RawPcallFromRegistryRef);
BENCHMARK(BM_GameTickThroughCallFunction);
BENCHMARK(BM_RawGetGlobalAndPcall);
BENCHMARK(BM_BoundMethodInLoop)->Repetitions(5);
BENCHMARK(BM_LeafMethodInLoop)->Repetitions(5);
BENCHMARK(BM_BoundMemberPointerInLoop)->Repetitions(5);
BENCHMARK(BM_RawCFunctionInLoop)->Repetitions(5);
BENCHMARK(BM_BoundMethodInterpreted)->Repetitions(5);
BENCHMARK(BM_LeafMethodInterpreted)->Repetitions(5);
BENCHMARK(BM_RawCFunctionInterpreted)->Repetitions(5);
BENCHMARK(BM_TransformVectorsThroughApi)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RawTransformNumbers)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_TransformVectorsInterpreted)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RawTransformNumbersInterpreted)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewVmWithScriptApi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawNewStateWithLibs)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return QuillBench::RunWithRatios(argc, argv,
                                     {{"BM_HubTick", "BM_RawPcallFromRegistryRef", 1.5},
                                      {"BM_GameTickThroughCallFunction", "BM_RawGetGlobalAndPcall", 1.5},
                                      {"BM_BoundMethodInLoop/repeats:5", "BM_RawCFunctionInLoop/repeats:5", 1.2},
                                      {"BM_LeafMethodInLoop/repeats:5", "BM_RawCFunctionInLoop/repeats:5", 1.2},
                                      {"BM_TransformVectorsThroughApi/iterations:1/repeats:5",
                                       "BM_RawTransformNumbers/iterations:1/repeats:5", 1.2},
                                      {"BM_BoundMemberPointerInLoop/repeats:5", "BM_RawCFunctionInLoop/repeats:5", 0},
                                      {"BM_BoundMethodInterpreted/repeats:5", "BM_RawCFunctionInterpreted/repeats:5", 0},
                                      {"BM_LeafMethodInterpreted/repeats:5", "BM_RawCFunctionInterpreted/repeats:5", 0},
                                      {"BM_TransformVectorsInterpreted/iterations:1/repeats:5",
                                       "BM_RawTransformNumbersInterpreted/iterations:1/repeats:5", 0},
                                      {"BM_WholeFrame", "", 0},
                                      {"BM_NewVmWithScriptApi", "BM_RawNewStateWithLibs", 0}},
                                     QuillBench::Order::Interleaved);
}
