// Script face of the content installer: Quillbase.GameManager (a behaviour: no New).
#include "install/GameManager.h"
#include "lua/LuaBinder.h"

namespace Quillbase {

void RegisterGameManager(QuillLua::LuaBinder& b) {
    b.Class<GameManager, VellumEngine::Behaviour>("GameManager").Method("OnResourceInited", &GameManager::OnResourceInited).End();
}

}  // namespace Quillbase
