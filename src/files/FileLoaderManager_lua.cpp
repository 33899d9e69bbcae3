// Script face of the file loader facade: FileLoaderManager, in the global module.
#include "files/FileLoaderManager.h"
#include "lua/LuaBinder.h"

namespace Quillbase {

// Binds the manager's methods for scripts, each lambda handing its arguments on to the C++ method.
// The number in Defaults equals the count of trailing parameters that the C++ declaration defaults
// too, so a change to one signature has to be made in both.
void RegisterFileLoaderManager(QuillLua::LuaBinder& b) {
    using namespace QuillLua;
    using VellumEngine::Behaviour;
    using M = FileLoaderManager;
    b.Class<M>("FileLoaderManager")
        .Constructor([](std::string path) { return std::make_shared<M>(path); })
        .Method("SetLocalPath", [](M& m, std::string path) { m.SetLocalPath(std::move(path)); })
        .Method("SetUnCompressPath", [](M& m, std::string path) { m.SetUnCompressPath(std::move(path)); })
        .Method("DownloadFile", Defaults(4),
                [](M& m, std::string url, std::string file, LuaFunction success, LuaValue target, LuaFunction fail,
                   LuaFunction progress) {
                    m.DownloadFile(url, file, std::move(success), std::move(target), std::move(fail), std::move(progress));
                })
        .Method("LoadWWWText", Defaults(2),
                [](M& m, std::string url, LuaFunction complete, LuaValue target) {
                    m.LoadWWWText(url, std::move(complete), std::move(target));
                })
        .Method("UnZipResource", Defaults(4),
                [](M& m, std::string fileName, std::optional<std::string> zipFilePath, std::optional<std::string> unZipPath,
                   LuaFunction callback, LuaValue target, std::optional<bool> needDelete) {
                    // A missing zipFilePath stays nullopt, which is reported as (target, 2,
                    // message). A missing unZipPath becomes "", which selects the archive's own
                    // folder: "/d/a.zip" with the fileName "a.zip" is then extracted in place
                    // without copying, and the default needDelete removes that archive itself.
                    m.UnZipResource(fileName, zipFilePath, unZipPath.value_or(""), std::move(callback), std::move(target),
                                    needDelete.value_or(true));
                })
        .Property("runner", [](M& m) { return m.runner.get(); },
                  [](M& m, Behaviour* behaviour) { m.runner = behaviour; })
        .End();
}

}  // namespace Quillbase
