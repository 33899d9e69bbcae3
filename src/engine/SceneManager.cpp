/*
 * Keeps scene builders in one process-wide map and passes load requests to the engine, which gets
 * the builder back through SceneBuilderOf.
 */
#include "engine/SceneManager.h"

#include <map>

#include "engine/Engine.h"

namespace VellumEngine {
namespace {
// Built on first use, so a Register call during static initialisation finds a constructed map.
std::map<std::string, SceneManager::Builder>& Scenes() {
    static std::map<std::string, SceneManager::Builder> scenes;
    return scenes;
}
}  // namespace

// Registering a name again replaces its builder.
void SceneManager::Register(const std::string& name, Builder builder) { Scenes()[name] = std::move(builder); }
bool SceneManager::IsRegistered(const std::string& name) { return Scenes().count(name) != 0; }
void SceneManager::LoadScene(const std::string& name) { Engine::Instance().RequestScene(name); }
std::string SceneManager::activeSceneName() { return Engine::Instance().activeScene(); }

// The engine looks the builder up when the switch happens.
SceneManager::Builder SceneBuilderOf(const std::string& name) {
    // An unknown name gives an empty function, which must be tested before calling.
    auto it = Scenes().find(name);
    return it == Scenes().end() ? SceneManager::Builder() : it->second;
}

}  // namespace VellumEngine
