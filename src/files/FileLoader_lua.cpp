// Script face of the file loader: FileLoader, in the global module.
#include "files/FileLoader.h"
#include "lua/LuaBinder.h"

namespace Quillbase {

// Each binding is a lambda that takes the script's arguments and forwards them to the loader
// method of the same name. Trailing arguments a script may leave out arrive as std::optional or as
// script values, and value_or supplies the fallback for the optional ones here, so the loader sees
// plain values.
void RegisterFileLoader(QuillLua::LuaBinder& b) {
    using namespace QuillLua;
    using VellumEngine::Behaviour;
    using F = FileLoader;
    b.Class<F>("FileLoader")
        .Constructor(Defaults(1), [](std::optional<std::string> unCompressPath) {
            return std::make_shared<F>(unCompressPath.value_or(""));
        })
        .Method("LoadWWWText", Defaults(2),
                [](F& f, Behaviour* runner, std::string url, std::string file, LuaFunction complete, LuaValue target) {
                    // The function and its target are moved into the loader, so the lambda must
                    // not touch them after this call.
                    f.LoadWWWText(runner, url, file, std::move(complete), std::move(target));
                })
        .Method("DownloadFileAsync", Defaults(2),
                [](F& f, Behaviour* runner, std::string url, std::string file, LuaFunction success, LuaValue target,
                   LuaFunction fail, std::optional<int> loadType) {
                    // A loadType that is left out is passed on as 0, the same fallback as in
                    // DownloadFileWithProgress.
                    f.DownloadFileAsync(runner, url, file, std::move(success), std::move(target), std::move(fail),
                                        loadType.value_or(0));
                })
        .Method("DownloadFileWithProgress", Defaults(5),
                [](F& f, std::string url, std::string filename, LuaFunction success, LuaValue target, LuaFunction fail,
                   LuaFunction progress, std::optional<int> loadType) {
                    f.DownloadFileWithProgress(url, filename, std::move(success), std::move(target), std::move(fail),
                                               std::move(progress), loadType.value_or(0));
                })
        .Method("UnZip", Defaults(1),
                [](F& f, std::string zipFilePath, std::optional<std::string> unZipDir) {
                    f.UnZip(zipFilePath, unZipDir.value_or(""));
                })
        .Method("UnZipResource", Defaults(4),
                [](F& f, std::string zipFileName, std::optional<std::string> zipFilePath, std::optional<std::string> unZipPath,
                   LuaFunction callback, LuaValue target, std::optional<bool> needDelete) {
                    // zipFilePath is handed over still optional, so the loader can tell a missing
                    // path from an empty one, while a missing unZipPath becomes "". A missing
                    // needDelete counts as true, so a script that wants no deletion must pass
                    // false.
                    f.UnZipResource(zipFileName, zipFilePath, unZipPath.value_or(""), std::move(callback),
                                    std::move(target), needDelete.value_or(true));
                })
        .End();
}

}  // namespace Quillbase
