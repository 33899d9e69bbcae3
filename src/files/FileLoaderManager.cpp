/*
 * Turns each script request into a call on a FileLoader of its own. Downloads and text loads first
 * settle on a behaviour, then start a routine that shares ownership of the loader, so the local
 * pointer may go away on return. Unpacking finishes inside the call, so its loader can sit on the
 * stack.
 */
#include "files/FileLoaderManager.h"

#include <memory>
#include <stdexcept>

#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "files/FileLoader.h"

namespace Quillbase {

FileLoaderManager::FileLoaderManager(std::string path) : _localPath(std::move(path)) {}

VellumEngine::Behaviour* FileLoaderManager::EnsureRunner() {
    if (VellumEngine::Behaviour* current = runner.get()) {
        VellumEngine::GameObject* object = current->gameObject();
        if (object && !object->IsDestroyed()) return current;
    }
    // Cleared before the search, so that a throw below leaves no stale runner and the next request
    // searches again.
    runner.reset();
    VellumEngine::GameObject* driverObject = VellumEngine::GameObject::Find("Driver");
    if (!driverObject) throw std::runtime_error("FileLoaderManager: there is no active scene object named \"Driver\"");
    // The boot behaviour is the object's first behaviour; any behaviour there would serve.
    auto* behaviour = driverObject->GetComponent<VellumEngine::Behaviour>();
    if (!behaviour) throw std::runtime_error("FileLoaderManager: the scene object \"Driver\" has no behaviour");
    runner = behaviour;
    return behaviour;
}

void FileLoaderManager::DownloadFile(const std::string& url, const std::string& file, QuillLua::LuaFunction successCallBack,
                                     QuillLua::LuaValue target, QuillLua::LuaFunction failCallBack,
                                     QuillLua::LuaFunction /*progressCallBack: this download reports no progress*/) {
    // A missing runner throws here, before a loader exists, so it reaches the caller and not
    // failCallBack.
    VellumEngine::Behaviour* on = EnsureRunner();
    auto loader = std::make_shared<FileLoader>(_unCompressPath);
    // With the local path "/data", the file "a/b.zip" is saved as "/data/a/b.zip"; an empty local
    // path gives "/a/b.zip", an absolute path.
    loader->DownloadFileAsync(on, url, _localPath + "/" + file, std::move(successCallBack), std::move(target),
                              std::move(failCallBack), 0);
}

void FileLoaderManager::LoadWWWText(const std::string& url, QuillLua::LuaFunction completeCallBack, QuillLua::LuaValue target) {
    VellumEngine::Behaviour* on = EnsureRunner();
    // No extraction folder is needed: the empty file name below means the text is not saved.
    auto loader = std::make_shared<FileLoader>();
    loader->LoadWWWText(on, url, "", std::move(completeCallBack), std::move(target));
}

void FileLoaderManager::UnZipResource(const std::string& fileName, const std::optional<std::string>& zipFilePath,
                                      const std::string& unZipPath, QuillLua::LuaFunction callback, QuillLua::LuaValue target,
                                      bool needDelete) {
    FileLoader loader;
    loader.UnZipResource(fileName, zipFilePath, unZipPath, std::move(callback), std::move(target), needDelete);
}

}  // namespace Quillbase
