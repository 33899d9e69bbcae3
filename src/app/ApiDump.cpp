#include "app/ApiDump.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "lua/LuaVM.h"
#include "script/LuaManager.h"

extern "C" {
#include <luajit-2.1/lua.h>
}

namespace Quillbase {

namespace {
// Names a class the way a script does (VellumEngine.SystemInfo), which registers one that
// waits for its first use.
void Touch(lua_State* L, const std::string& fullName) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    for (size_t start = 0; start <= fullName.size() && lua_istable(L, -1);) {
        size_t dot = fullName.find('.', start);
        if (dot == std::string::npos) dot = fullName.size();
        lua_getfield(L, -1, fullName.substr(start, dot - start).c_str());
        lua_remove(L, -2);
        start = dot + 1;
    }
    lua_pop(L, 1);
}
}  // namespace

std::string ApiDump::Text() {
    QuillLua::ApiCatalog::SetRecording(true);  // every class at once, each member recorded
    auto* host = VellumEngine::GameObject::Create("ApiDump")->AddComponent<LuaManager>();
    QuillLua::LuaVM& vm = *host->lua();
    for (const std::string& name : std::vector<std::string>(vm.catalog().lazyClasses())) Touch(vm.L(), name);
    std::string text = vm.catalog().Dump();
    VellumEngine::Engine::Instance().Reset();
    QuillLua::ApiCatalog::SetRecording(false);
    return text;
}

}  // namespace Quillbase
