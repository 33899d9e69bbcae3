// Script face of the content installer: Quillbase.GameManager (a behaviour: no New).
#include "install/GameManager.h"
#include "lua/LuaBinder.h"

namespace Quillbase {

// Member pointers serve the script calls directly, except for UnLuaZip: a member pointer carries
// no C++ default argument, so a lambda fills it in.
void RegisterGameManager(QuillLua::LuaBinder& b) {
    b.Class<GameManager, VellumEngine::Behaviour>("GameManager")
        .Method("CheckExtractResource", &GameManager::CheckExtractResource)
        .Method("CheckExtractGameLua", &GameManager::CheckExtractGameLua)
        .Method("UnZipResource", &GameManager::UnZipResource)
        .Method("UnLuaZip", QuillLua::Defaults(1),
                [](GameManager& g, std::string zipFilePath, std::optional<std::string> unZipDir) {
                    // An omitted unZipDir arrives as an empty optional and becomes the default of
                    // the C++ declaration.
                    g.UnLuaZip(zipFilePath, unZipDir.value_or(""));
                })
        .Method("OnResourceInited", &GameManager::OnResourceInited)
        .End();
}

}  // namespace Quillbase
