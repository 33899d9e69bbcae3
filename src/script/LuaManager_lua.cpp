// Script face of the script host: Quillbase.LuaManager (a behaviour: no New).
#include "lua/LuaBinder.h"
#include "script/LuaManager.h"

namespace Quillbase {

// Exposes the calls and the static instance to scripts; lua(), loader() and loop() stay native
// only. The instance property reads and writes the same static handle that native code uses, so a
// script that assigns it changes the host for native callers as well.
void RegisterLuaManager(QuillLua::LuaBinder& b) {
    using QuillLua::LuaValue;
    b.Class<LuaManager, VellumEngine::Behaviour>("LuaManager")
        .Method("InitStart", &LuaManager::InitStart)
        .Method("LuaDoString", &LuaManager::LuaDoString)
        .Method("DoFile", &LuaManager::DoFile)
        .Method("CallFunction", QuillLua::Defaults(1), [](LuaManager& m, std::string name, std::optional<std::vector<LuaValue>> args) {
            // A script may leave out the argument list; args is then empty and the call goes on
            // with an empty vector.
            return m.CallFunctionWithList(name, args.value_or(std::vector<LuaValue>{}));
        })
        .Method("LuaGC", &LuaManager::LuaGC)
        .Method("showFPS", &LuaManager::showFPS)
        .Method("Close", &LuaManager::Close)
        .StaticProperty("instance", [] { return LuaManager::instance.get(); },
                        [](LuaManager* m) { LuaManager::instance = VellumEngine::Handle<LuaManager>(m); })
        .End();
}

}  // namespace Quillbase
