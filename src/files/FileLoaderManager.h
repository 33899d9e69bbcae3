#pragma once
#include <optional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "lua/LuaFunction.h"
#include "lua/LuaValue.h"

namespace Quillbase {

// The scripts' way to download files, load texts and unpack archives: every request gets
// a fresh FileLoader, so requests run side by side with their own callbacks. Downloads and
// text loads run on `runner`, by default the boot behaviour found (as the first behaviour) on the
// active scene object "Driver". The facade keeps no record of its loaders: each lives as
// long as its routine. Main thread only.
class FileLoaderManager {
public:
    explicit FileLoaderManager(std::string path);

    // The behaviour the requests run on; found again when its scene object is gone.
    VellumEngine::Handle<VellumEngine::Behaviour> runner;

    void SetLocalPath(std::string path) { _localPath = std::move(path); }
    void SetUnCompressPath(std::string path) { _unCompressPath = std::move(path); }
    const std::string& localPath() const { return _localPath; }
    const std::string& unCompressPath() const { return _unCompressPath; }

    // Downloads url into localPath + "/" + file; a ".zip" is unpacked into the
    // extraction folder set now. progressCallBack is accepted and never called.
    void DownloadFile(const std::string& url, const std::string& file, QuillLua::LuaFunction successCallBack = {},
                      QuillLua::LuaValue target = {}, QuillLua::LuaFunction failCallBack = {},
                      QuillLua::LuaFunction progressCallBack = {});
    // Loads url as text for completeCallBack: (1, target, text), or (1, target) on failure.
    void LoadWWWText(const std::string& url, QuillLua::LuaFunction completeCallBack = {}, QuillLua::LuaValue target = {});
    // FileLoader::UnZipResource, to its end; needs no runner.
    void UnZipResource(const std::string& fileName, const std::optional<std::string>& zipFilePath,
                       const std::string& unZipPath = "", QuillLua::LuaFunction callback = {},
                       QuillLua::LuaValue target = {}, bool needDelete = true);

private:
    // The runner to use; throws when there is none to be found.
    VellumEngine::Behaviour* EnsureRunner();

    std::string _localPath;
    std::string _unCompressPath;
};

}  // namespace Quillbase
