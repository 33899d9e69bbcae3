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
#include "engine/Platform.h"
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

struct LuaWithHub {
    QuillLua::LuaVM vm;
    LuaWithHub() {
        Quillbase::ApiRegistry::Register(vm);
        QuillLua::LuaBinder b(vm);
        // Binding files write methods as stateless lambdas (a direct C function per method);
        // a member pointer goes through the general dispatcher, measured too.
        b.Class<Counter>("Counter")
            .Constructor([] { return std::make_shared<Counter>(); })
            .Method("Add", [](Counter& c, int n) { c.Add(n); })
            .Method("AddByPointer", &Counter::Add)
            .End();
        // The hand-written function sits in the same class table, so both are reached the
        // same way (c:Add / c:RawAdd) and only the call itself differs.
        lua_pushcfunction(vm.L(), RawAdd);
        lua_setglobal(vm.L(), "rawAdd");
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

void RunLoop(benchmark::State& state, const char* chunk) {
    LuaWithHub lua;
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
void BM_BoundMemberPointerInLoop(benchmark::State& state) {
    RunLoop(state, "local c = counter for i = 1, n do c:AddByPointer(i) end");
}
void BM_RawCFunctionInLoop(benchmark::State& state) { RunLoop(state, "local c = counter for i = 1, n do c:RawAdd(i) end"); }
}  // namespace

BENCHMARK(BM_HubTick);
BENCHMARK(BM_RawPcallFromRegistryRef);
BENCHMARK(BM_GameTickThroughCallFunction);
BENCHMARK(BM_RawGetGlobalAndPcall);
BENCHMARK(BM_BoundMethodInLoop);
BENCHMARK(BM_BoundMemberPointerInLoop);
BENCHMARK(BM_RawCFunctionInLoop);
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewVmWithScriptApi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawNewStateWithLibs)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return QuillBench::RunWithRatios(argc, argv,
                                     {{"BM_HubTick", "BM_RawPcallFromRegistryRef", 1.5},
                                      {"BM_GameTickThroughCallFunction", "BM_RawGetGlobalAndPcall", 1.5},
                                      {"BM_BoundMethodInLoop", "BM_RawCFunctionInLoop", 1.5},
                                      {"BM_BoundMemberPointerInLoop", "BM_RawCFunctionInLoop", 0},
                                      {"BM_WholeFrame", "", 0},
                                      {"BM_NewVmWithScriptApi", "BM_RawNewStateWithLibs", 0}});
}
