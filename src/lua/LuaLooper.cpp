#include "lua/LuaLooper.h"

#include "engine/Console.h"
#include "engine/Time.h"
#include "lua/ScriptCallback.h"
#include "lua/LuaVM.h"
#include "lua/ModuleReloader.h"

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
    if (lua_State* L = update_.state()) FireCallback(Global(L, "ClearFrameEvents"), VellumEngine::LogType::Error, "ClearFrameEvents: ");
    for (LuaFunction* f : {&update_, &lateUpdate_, &fixedUpdate_}) f->Release();
}

// A failing frame event is an error message: "Update: " and the failure's text.
void LuaLooper::Update() {
    // Changed modules take effect before this frame's scripts run.
    if (LuaVM* vm = update_.state() ? LuaVM::From(update_.state()) : nullptr; vm && vm->moduleReloader())
        vm->moduleReloader()->Poll();
    FireCallback(update_, VellumEngine::LogType::Error, "Update: ", VellumEngine::Time::deltaTime(),
                 VellumEngine::Time::unscaledDeltaTime());
}
void LuaLooper::LateUpdate() { FireCallback(lateUpdate_, VellumEngine::LogType::Error, "LateUpdate: "); }
void LuaLooper::FixedUpdate() {
    FireCallback(fixedUpdate_, VellumEngine::LogType::Error, "FixedUpdate: ", VellumEngine::Time::fixedDeltaTime());
}

}  // namespace QuillLua
