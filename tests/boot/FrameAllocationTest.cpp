// An idle game's frames allocate nothing once it runs: every allocation through operator
// new on the main thread is counted while the frames run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "lua/LuaObjects.h"
#include "lua/LuaVM.h"
#include "script/ApiRegistry.h"
#include "support/BootFixture.h"

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size ? size : 1);
}
// These replace the global pair, so free matches the malloc above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

class FrameAllocationTest : public QuillTest::BootFixture {};

TEST_F(FrameAllocationTest, AnIdleGameAllocatesNothingPerFrame) {
    // The hub's frame callbacks, gameTick, the base script's frame events and a routine
    // that waits: what an idle game has running every frame.
    Content("gamelua/Game.lua", R"(
        local hub = GameLib.hostLua.HostLuaDelegate.initstance
        ticks = 0
        function Start()
            hub:setLuaToHostTickCallBack(function(dt) ticks = ticks + 1 end)
            hub:setLuaToHostFixedCallBack(function(dt) end)
            hub:setLuaToHostLateCallBack(function(dt) end)
        end
        function gameTick(dt) end
    )");
    VellumEngine::Engine::Instance().UseVirtualClock(1.0 / 30);
    Boot();
    Frames(100);  // the installer's routine ends, caches fill
    allocations = 0;
    counting = true;
    Frames(1000);
    counting = false;
    EXPECT_EQ(allocations, 0) << "allocations in 1000 idle frames";
}

// The vectors of a transform crossing to and from the scripts allocate nothing native, read
// or written, compiled or not.
TEST_F(FrameAllocationTest, TransformVectorsCrossWithoutAllocating) {
    QuillLua::LuaVM vm;
    Quillbase::ApiRegistry::Register(vm);
    vm.Start();
    VellumEngine::GameObject* go = VellumEngine::GameObject::Create("moved");
    lua_State* L = vm.L();
    QuillLua::PushObject(L, go->transform());
    lua_setglobal(L, "t");
    vm.DoString(R"(
        function loop(n)
            for i = 1, n do
                t.position = t.position + Vector3.New(0, 1, 0)
                t.localPosition = t.localPosition
                t.eulerAngles = t.eulerAngles
                t.localScale = t.localScale
            end
        end
        loop(1000)  -- the class registered, the loop compiled
    )");
    allocations = 0;
    counting = true;
    lua_getglobal(L, "loop");
    lua_pushnumber(L, 10000);
    const int status = lua_pcall(L, 1, 0, 0);
    counting = false;
    ASSERT_EQ(status, 0) << lua_tostring(L, -1);
    EXPECT_EQ(allocations, 0) << "allocations in 10000 rounds of reads and writes";
    EXPECT_FLOAT_EQ(go->transform()->position().y, 11000);
}

}  // namespace
