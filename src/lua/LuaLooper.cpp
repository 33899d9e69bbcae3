#include "lua/LuaLooper.h"

#include "engine/Console.h"
#include "engine/Time.h"
#include "lua/LuaTypes.h"
#include "lua/LuaVM.h"

namespace QuillLua {
namespace {
LuaFunction Global(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    LuaFunction f = lua_type(L, -1) == LUA_TFUNCTION ? LuaFunction(L, -1) : LuaFunction();
    lua_pop(L, 1);
    return f;
}
}  // namespace

void LuaLooper::SetVM(LuaVM* vm) {
    if (!vm || !vm->L()) return;
    lua_State* L = vm->L();
    update_ = Global(L, "Update");
    lateUpdate_ = Global(L, "LateUpdate");
    fixedUpdate_ = Global(L, "FixedUpdate");
}

void LuaLooper::Destroy() {
    // The base script keeps the handler lists; it clears them when the pump goes.
    if (lua_State* L = update_.state()) {
        LuaFunction clear = Global(L, "ClearFrameEvents");
        try {
            clear.Invoke();
        } catch (const LuaError& e) {
            VellumEngine::Console::Write(VellumEngine::LogType::Error, e.what());
        }
    }
    for (LuaFunction* f : {&update_, &lateUpdate_, &fixedUpdate_}) f->Release();
}

void LuaLooper::Raise(const LuaFunction& event, const char* name, float a, float b, int args) {
    if (!event) return;
    try {
        if (args == 2) event.Invoke(a, b);
        else if (args == 1) event.Invoke(a);
        else event.Invoke();
    } catch (const LuaError& e) {
        VellumEngine::Console::Write(VellumEngine::LogType::Error, std::string(name) + ": " + e.what(), e.what());
    }
}

void LuaLooper::Update() { Raise(update_, "Update", VellumEngine::Time::deltaTime(), VellumEngine::Time::unscaledDeltaTime(), 2); }
void LuaLooper::LateUpdate() { Raise(lateUpdate_, "LateUpdate", 0, 0, 0); }
void LuaLooper::FixedUpdate() { Raise(fixedUpdate_, "FixedUpdate", VellumEngine::Time::fixedDeltaTime(), 0, 1); }

}  // namespace QuillLua
