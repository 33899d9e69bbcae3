#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/Routine.h"
#include "lua/LuaFunction.h"
#include "lua/LuaValue.h"

namespace VellumEngine {
class Behaviour;
class UrlLoad;
}  // namespace VellumEngine

namespace Quillbase {

// One transfer or one extraction for the scripts, reported to the script functions it was
// handed. Callbacks get 1, the target, then the event's values:
//   download stored            success (1, target, 1, stored byte count)
//   downloaded ".zip" unpacked success (1, target, 2)
//   download failed            fail    (1, target, error text)
//   new whole percentage       progress(1, target, percent)
//   text load                  complete(1, target, text), or (1, target) on failure
//   UnZipResource              callback(target, 1), or (target, 2, message)
//
// The callbacks and the target live in the loader, so a loader serves one request at a
// time: a second request overwrites what the first reports to. The asynchronous requests
// run as routines on a runner behaviour and keep their loader alive until they end, so a
// loader must be owned by a std::shared_ptr (std::make_shared) before it starts one.
// Main thread only.
class FileLoader : public std::enable_shared_from_this<FileLoader> {
public:
    // What UnZip raises for an archive path with no file behind it.
    class FileNotFound : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit FileLoader(std::string unCompressPath = "");

    // Loads url on the runner; the body goes to completeCallBack as text and, when file is
    // not empty, into file (through a temporary file). Returns at once.
    void LoadWWWText(VellumEngine::Behaviour* runner, const std::string& url, const std::string& file,
                     QuillLua::LuaFunction completeCallBack = {}, QuillLua::LuaValue target = {});
    // Loads url on the runner into file (through a temporary file; nothing is saved when
    // file is empty), reports it stored, and unpacks a downloaded ".zip". Returns at once.
    void DownloadFileAsync(VellumEngine::Behaviour* runner, const std::string& url, const std::string& file,
                           QuillLua::LuaFunction successCallBack, QuillLua::LuaValue target,
                           QuillLua::LuaFunction failCallBack = {}, int loadType = 0);
    // Downloads an http(s) URL into filename before it returns, in 1024-byte chunks,
    // reporting each new whole percentage of the declared length; missing folders of
    // filename are made. It gives up on the blocking calls' time-outs and at a quit
    // request. Every failure goes to failCallBack; a partly written file stays.
    void DownloadFileWithProgress(const std::string& url, const std::string& filename,
                                  QuillLua::LuaFunction successCallBack = {}, QuillLua::LuaValue target = {},
                                  QuillLua::LuaFunction failCallBack = {}, QuillLua::LuaFunction progressCallBack = {},
                                  int loadType = 0);

    // Extracts the archive into unZipDir (default: the archive's folder, the working
    // directory for a bare file name), then deletes the file of the last download and
    // reports (1, target, 2). Every failure is raised.
    void UnZip(const std::string& zipFilePath, const std::string& unZipDir = "");
    // Copies the archive to unZipPath + zipFileName (unless it is there already), extracts
    // it into unZipPath, deletes the copy when needDelete is set and reports to callback.
    // A missing path (nullopt) or file is reported; later failures are raised.
    void UnZipResource(const std::string& zipFileName, const std::optional<std::string>& zipFilePath,
                       const std::string& unZipPath = "", QuillLua::LuaFunction callback = {},
                       QuillLua::LuaValue target = {}, bool needDelete = true);

    // Internal steps, public for the downloads' tests.
    // Rounds half to even, clamps to 0..100 and reports the value when it changed.
    void UpdateProgress(float percent);
    // The end of both downloads: reports (1, target, 1, dataLength), then unpacks a ".zip".
    void OnDownloadFileCompleted(std::int64_t dataLength = 0);

    const std::string& file() const { return _file; }
    const std::string& downLoadPath() const { return _downLoadPath; }
    const std::string& unCompressPath() const { return _unCompressPath; }
    int loadType() const { return _loadType; }
    int progress() const { return _progress; }

    static constexpr size_t kProgressChunkBytes = 1024;
    static constexpr size_t kExtractBufferBytes = 2048;

private:
    static VellumEngine::Routine TextLoadRoutine(std::shared_ptr<FileLoader> self, std::string url, std::string file);
    static VellumEngine::Routine DownloadRoutine(std::shared_ptr<FileLoader> self, std::string url, std::string file);
    void FinishTextLoad(const VellumEngine::UrlLoad& load, const std::string& url, const std::string& file);
    void FinishDownload(const VellumEngine::UrlLoad& load, const std::string& url, const std::string& file);
    void TransferWithProgress(const std::string& url, const std::string& filename);
    std::shared_ptr<FileLoader> SelfForRoutine(VellumEngine::Behaviour* runner);

    std::string _file;
    std::string _downLoadPath;
    QuillLua::LuaFunction _successCallBack;
    QuillLua::LuaFunction _failCallBack;
    QuillLua::LuaFunction _progressCallBack;
    QuillLua::LuaFunction _completeCallBack;
    QuillLua::LuaValue _luaTarget;
    int _loadType = 0;
    int _progress = 0;
    std::string _unCompressPath;
};

}  // namespace Quillbase
