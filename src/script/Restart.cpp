#include "script/Restart.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"

namespace Quillbase {

void Restart::Start() {
    if (VellumEngine::GameObject* driver = VellumEngine::GameObject::Find("Driver")) VellumEngine::Object::Destroy(driver);
    VellumEngine::SceneManager::LoadScene("InitScene");
}

}  // namespace Quillbase
