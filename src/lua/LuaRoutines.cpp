#include "lua/LuaRoutines.h"

#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/url/UrlLoad.h"
#include "lua/GuardedCall.h"
#include "lua/LuaTypes.h"
#include "lua/ScriptCallback.h"
#include "lua/LuaVM.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
}

namespace QuillLua {
namespace {
VellumEngine::Routine ResumeAfterLoad(std::shared_ptr<VellumEngine::UrlLoad> load, LuaValue co, std::weak_ptr<VMCore> vm) {
    co_await VellumEngine::WaitForUrl{load};
    auto core = vm.lock();
    // The VM may have closed during the wait; the routine then ends without touching Lua.
    if (!core || !core->L || core->closing) co_return;
    lua_State* L = core->L;
    co.Push(L);
    lua_State* thread = lua_tothread(L, -1);
    lua_pop(L, 1);
    // A coroutine that finished, failed or never started has another status and is left alone.
    if (!thread || lua_status(thread) != LUA_YIELD) co_return;
    int status = lua_resume(thread, 0);
    // Yielding again, say for a second load, is normal; an error leaves its message on the
    // thread's stack.
    if (status != 0 && status != LUA_YIELD) {
        const char* m = lua_tostring(thread, -1);
        luaL_traceback(L, thread, m ? m : "coroutine error", 0);
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        ReportCallbackFailure(VellumEngine::LogType::Error, "", text);
    }
}

int WaitForUrl(lua_State* L) {
    LuaVM* vm = LuaVM::From(L);
    auto load = LuaType<std::shared_ptr<VellumEngine::UrlLoad>>::Check(L, 1)
                    ? LuaType<std::shared_ptr<VellumEngine::UrlLoad>>::Get(L, 1)
                    : nullptr;
    // Check accepts nil too, which gives a null load, so this covers both nil and wrong types.
    if (!load) throw LuaError("QuillLua.WaitForUrl: the first argument must be a URL load");
    if (!lua_isthread(L, 2)) throw LuaError("QuillLua.WaitForUrl: the second argument must be a coroutine");
    VellumEngine::Behaviour* runner = vm ? LuaRoutines::Runner(*vm) : nullptr;
    if (!runner) throw LuaError("QuillLua.WaitForUrl: no behaviour runs the script routines");
    LuaValue co(L, 2);
    runner->StartRoutine(ResumeAfterLoad(std::move(load), std::move(co), vm->core()));
    return 0;
}
}  // namespace

void LuaRoutines::Register(LuaVM& vm, VellumEngine::Behaviour* runner) {
    vm.SetRoutineRunner(runner);
    lua_State* L = vm.L();
    lua_getglobal(L, "QuillLua");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "QuillLua");
    }
    lua_pushcfunction(L, Guarded<WaitForUrl>);
    lua_setfield(L, -2, "WaitForUrl");
    lua_pop(L, 1);
    vm.catalog().AddFunction("QuillLua.ReportError", "args 2 (string prefix, string text) -> nil");  // made with the VM
    vm.catalog().AddFunction("QuillLua.WaitForUrl", "args 2 (VellumEngine.UrlLoad, thread) -> nil");
}

VellumEngine::Behaviour* LuaRoutines::Runner(LuaVM& vm) { return vm.routineRunner(); }

}  // namespace QuillLua
