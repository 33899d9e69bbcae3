#include "install/GameManager.h"

#include "boot/AppConst.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "script/LuaManager.h"

namespace Quillbase {

void GameManager::Awake() {
    // The content is used where it lies until installation lands.
    OnResourceInited();
    VellumEngine::Screen::setSleepTimeout(int(VellumEngine::SleepTimeout::NeverSleep));
    VellumEngine::Application::setTargetFrameRate(AppConst::GameFrameRate);
}

void GameManager::OnResourceInited() {
    gameObject()->AddComponent<LuaManager>();
    if (LuaManager* host = LuaManager::instance.get()) host->InitStart();
}

}  // namespace Quillbase
