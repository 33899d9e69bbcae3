/*
 * Leads from the restart scene back into InitScene, either at once or after an entry script has
 * changed. Start decides between the two; when it waits, it arms waiting_ and nextCheck_, and
 * Update then polls EntryScriptWatch until it can load the scene.
 */
#include "script/Restart.h"

#include "engine/Console.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "script/EntryScriptWatch.h"
#include "script/LuaManager.h"

namespace Quillbase {

void Restart::Start() {
    if (VellumEngine::GameObject* driver = VellumEngine::GameObject::Find("Driver")) VellumEngine::Object::Destroy(driver);
    if (!LuaManager::EntryScriptsAreOnlyCopy() || EntryScriptWatch::ChangedSinceLoaded()) {
        VellumEngine::SceneManager::LoadScene("InitScene");
        return;
    }
    std::string files;
    for (const std::string& path : EntryScriptWatch::Paths()) files += (files.empty() ? "" : ", ") + path;
    VellumEngine::Console::Write(VellumEngine::LogType::Log,
                                 "the restart waits until one of the entry scripts changes: " + files);
    waiting_ = true;
    nextCheck_ = std::chrono::steady_clock::now() + kCheckInterval;
}

void Restart::Update() {
    if (!waiting_ || std::chrono::steady_clock::now() < nextCheck_) return;
    // Steps from the planned time, not from now: after a 3.5 second stall the overdue checks run
    // in successive frames until the schedule catches up.
    nextCheck_ += kCheckInterval;
    if (!EntryScriptWatch::ChangedSinceLoaded()) return;
    waiting_ = false;
    VellumEngine::Console::Write(VellumEngine::LogType::Log, "an entry script changed: restarting");
    VellumEngine::SceneManager::LoadScene("InitScene");
}

}  // namespace Quillbase
