#include "files/FileLoader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/GameObject.h"
#include "engine/url/UrlLoad.h"
#include "files/HttpChunkReader.h"
#include "files/ZipArchive.h"
#include "lua/ScriptCallback.h"

namespace Quillbase {

namespace fs = std::filesystem;
using QuillLua::LuaFunction;
using QuillLua::LuaValue;
using VellumEngine::Console;
using VellumEngine::LogType;

namespace {

constexpr size_t kProgressFileBuffer = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Calls a callback when it is set; its failure goes on as an exception, for the caller's
// failure path. (A script may replace the loader's callback from inside it.)
template <class... Args>
void Call(const LuaFunction& callback, const Args&... args) {
    if (auto failure = QuillLua::TryCallback(callback, args...)) throw QuillLua::LuaError(*failure);
}

// The folder part and the file-name part of a path, split at its last "/".
std::string FolderPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
std::string FileNamePart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Makes the folders of a target path that are missing, as a save through a temporary file does.
void CreateFolderOf(const std::string& path) {
    std::string folder = FolderPart(path);
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) fs::create_directories(folder);
}

File OpenForWriting(const std::string& path) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error(SystemError("cannot create", path));
    return file;
}

void Write(const File& file, const void* data, size_t size, const std::string& path) {
    if (size > 0 && std::fwrite(data, 1, size, file.get()) != size) throw std::runtime_error(SystemError("cannot write", path));
}

// Closing can report a late write failure (a full disk), so it is checked.
void Close(File& file, const std::string& path) {
    if (std::fclose(file.release()) != 0) throw std::runtime_error(SystemError("cannot write", path));
}

// A file is saved through path + "_tempfile", so that a failed save never leaves a partial
// file under the target name. The temporary file's name, its folder made.
std::string TempFileFor(const std::string& path) {
    std::string temp = path + "_tempfile";
    std::replace(temp.begin(), temp.end(), '\\', '/');
    size_t slash = temp.rfind('/');
    if (slash == std::string::npos) throw std::runtime_error("cannot save " + path + ": the path names no folder");
    std::string folder = temp.substr(0, slash);
    if (!folder.empty() && !fs::is_directory(folder)) fs::create_directories(folder);
    return temp;
}

// Puts a complete temporary file in place of path.
void PlaceTempFile(const std::string& temp, const std::string& path) {
    try {
        if (fs::is_regular_file(path)) fs::remove(path);
        fs::rename(temp, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
}

// Saves a body held in memory at path through its temporary file.
void SaveThroughTempFile(const std::string& path, const VellumEngine::Bytes& body) {
    if (fs::is_regular_file(path)) fs::remove(path);
    std::string temp = TempFileFor(path);
    try {
        File file = OpenForWriting(temp);
        Write(file, body.data(), body.size(), temp);
        Close(file, temp);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
    PlaceTempFile(temp, path);
}

// The folder an archive is extracted into, ending in "/" and created when missing: the
// given one, else the archive's own folder, else (a bare file name) the working directory.
std::string ExtractionFolder(const std::string& zipFilePath, const std::string& given) {
    std::string folder = given;
    if (folder.empty()) folder = zipFilePath.find('/') == std::string::npos ? "." : FolderPart(zipFilePath);
    if (folder.empty() || folder.back() != '/') folder += '/';
    if (!fs::is_directory(folder)) fs::create_directories(folder);
    return folder;
}

void CopyEntry(ZipArchive::Entry entry, const std::string& path) {
    File out = OpenForWriting(path);
    std::array<char, FileLoader::kExtractBufferBytes> buffer;
    while (size_t n = entry.Read(buffer.data(), buffer.size())) Write(out, buffer.data(), n, path);
    Close(out, path);
}

// Writes every entry below folder (which ends in "/"), in archive order. Entries whose
// names would land outside the folder (absolute, or climbing out with "..") are skipped.
void ExtractEntries(const ZipArchive& zip, const std::string& zipPath, const std::string& folder) {
    for (std::int64_t i = 0, count = zip.size(); i < count; ++i) {
        std::string name = zip.Name(i);
        if (!ZipArchive::IsSafeEntryName(name)) {
            Console::Write(LogType::Warning, "skipped the entry \"" + name + "\" of the archive " + zipPath +
                                                 ": it would be written outside " + folder);
            continue;
        }
        std::string entryFolder = FolderPart(name);
        if (!entryFolder.empty()) fs::create_directories(folder + entryFolder);
        if (FileNamePart(name).empty()) continue;  // a folder entry
        CopyEntry(zip.Open(i), folder + name);
    }
}

// A failure met while reporting a failure has nobody left to tell but the console.
void LogUnreported(const std::string& url, const std::string& message) {
    Console::Write(LogType::Exception, message, "FileLoader, reporting the failure of " + url);
}

// Releases a URL load when the routine waiting for it ends, also when it dies with its runner.
struct LoadRelease {
    std::shared_ptr<VellumEngine::UrlLoad> load;
    ~LoadRelease() { load->Dispose(); }
};

}  // namespace

FileLoader::FileLoader(std::string unCompressPath) : _unCompressPath(std::move(unCompressPath)) {}

std::shared_ptr<FileLoader> FileLoader::SelfForRoutine(VellumEngine::Behaviour* runner) {
    VellumEngine::GameObject* object = runner && !runner->IsDestroyed() ? runner->gameObject() : nullptr;
    if (!object || object->IsDestroyed())
        throw std::runtime_error("FileLoader: the request needs a runner, a behaviour attached to a scene object");
    auto self = weak_from_this().lock();
    if (!self) throw std::logic_error("FileLoader: a loader that runs routines must be owned by a std::shared_ptr");
    return self;
}

// ---- text load ----

void FileLoader::LoadWWWText(VellumEngine::Behaviour* runner, const std::string& url, const std::string& file,
                             LuaFunction completeCallBack, LuaValue target) {
    auto self = SelfForRoutine(runner);
    _completeCallBack = std::move(completeCallBack);
    _luaTarget = std::move(target);
    _file = file;
    _downLoadPath = url;
    runner->StartRoutine(TextLoadRoutine(std::move(self), url, file));
}

VellumEngine::Routine FileLoader::TextLoadRoutine(std::shared_ptr<FileLoader> self, std::string url, std::string file) {
    LoadRelease release{VellumEngine::UrlLoad::Start(url)};
    co_await VellumEngine::WaitForUrl{release.load};
    self->FinishTextLoad(*release.load, url, file);
}

void FileLoader::FinishTextLoad(const VellumEngine::UrlLoad& load, const std::string& url, const std::string& file) {
    try {
        if (!load.error().empty()) {
            Console::Write(LogType::Log, url + load.error());
            Call(_completeCallBack, 1, _luaTarget);
            return;
        }
        if (!file.empty()) SaveThroughTempFile(file, *load.bytes());
        Call(_completeCallBack, 1, _luaTarget, load.text());
    } catch (const std::exception& e) {
        Console::Write(LogType::Log, url + e.what());
        try {
            Call(_completeCallBack, 1, _luaTarget);
        } catch (const std::exception& again) {
            LogUnreported(url, again.what());
        }
    }
}

// ---- download through the URL loader ----

void FileLoader::DownloadFileAsync(VellumEngine::Behaviour* runner, const std::string& url, const std::string& file,
                                   LuaFunction successCallBack, LuaValue target, LuaFunction failCallBack, int loadType) {
    auto self = SelfForRoutine(runner);
    _file = file;
    _downLoadPath = url;
    _successCallBack = std::move(successCallBack);
    _failCallBack = std::move(failCallBack);
    _luaTarget = std::move(target);
    _loadType = loadType;
    runner->StartRoutine(DownloadRoutine(std::move(self), url, file));
}

VellumEngine::Routine FileLoader::DownloadRoutine(std::shared_ptr<FileLoader> self, std::string url, std::string file) {
    // The body streams into the temporary file as it arrives, so that a large download
    // needs little memory. Where that file cannot be made, the body is kept in memory and
    // the save at the end reports why.
    std::string temp;
    if (!file.empty()) {
        try {
            temp = TempFileFor(file);
        } catch (const std::exception&) {
            temp.clear();
        }
    }
    LoadRelease release{temp.empty() ? VellumEngine::UrlLoad::Start(url) : VellumEngine::UrlLoad::StartToFile(url, temp)};
    co_await VellumEngine::WaitForUrl{release.load};
    self->FinishDownload(*release.load, url, file);
}

void FileLoader::FinishDownload(const VellumEngine::UrlLoad& load, const std::string& url, const std::string& file) {
    try {
        if (!load.error().empty()) {
            Call(_failCallBack, 1, _luaTarget, load.error());
            return;
        }
        std::int64_t stored = 0;
        if (!file.empty()) {
            if (!load.bodyFile().empty()) {
                PlaceTempFile(load.bodyFile(), file);
            } else {
                SaveThroughTempFile(file, *load.bytes());
            }
            stored = std::int64_t(load.bodyBytes());
        }
        OnDownloadFileCompleted(stored);
    } catch (const std::exception& e) {
        try {
            Call(_failCallBack, 1, _luaTarget, std::string(e.what()));
        } catch (const std::exception& again) {
            LogUnreported(url, again.what());
        }
    }
}

// ---- download with progress ----

void FileLoader::DownloadFileWithProgress(const std::string& url, const std::string& filename, LuaFunction successCallBack,
                                          LuaValue target, LuaFunction failCallBack, LuaFunction progressCallBack,
                                          int loadType) {
    _successCallBack = std::move(successCallBack);
    _failCallBack = std::move(failCallBack);
    _progressCallBack = std::move(progressCallBack);
    _luaTarget = std::move(target);
    _file = filename;
    _downLoadPath = url;
    _loadType = loadType;
    try {
        TransferWithProgress(url, filename);
        OnDownloadFileCompleted(0);
    } catch (const std::exception& e) {
        Call(_failCallBack, 1, _luaTarget, std::string(e.what()));
    }
}

void FileLoader::TransferWithProgress(const std::string& url, const std::string& filename) {
    HttpChunkReader reader(url, kProgressChunkBytes);
    File out;
    std::int64_t total = -1, done = 0;
    bool firstRead = true;
    reader.Run(
        [&](std::int64_t declaredLength) {
            total = declaredLength;
            CreateFolderOf(filename);
            out = OpenForWriting(filename);  // the target itself, no temporary file
            std::setvbuf(out.get(), nullptr, _IOFBF, kProgressFileBuffer);
        },
        [&](const char* data, size_t size) {
            // The report after a read counts the chunks written before it; without a
            // declared length there is nothing to count against.
            if (!std::exchange(firstRead, false) && total > 0) UpdateProgress(float(done) / float(total) * 100.0f);
            if (size == 0) return;
            Write(out, data, size, filename);
            done += std::int64_t(size);
        });
    Close(out, filename);
    UpdateProgress(100.0f);  // complete, whatever length was declared
}

void FileLoader::UpdateProgress(float percent) {
    if (std::isnan(percent)) return;
    // nearbyint rounds in the default mode, to nearest with halves to even.
    int rounded = int(std::nearbyint(std::clamp(percent, 0.0f, 100.0f)));
    if (rounded == _progress) return;
    _progress = rounded;
    Call(_progressCallBack, 1, _luaTarget, _progress);
}

// ---- completion and extraction ----

void FileLoader::OnDownloadFileCompleted(std::int64_t dataLength) {
    // A number, not the binding's int64: scripts compare byte counts with plain numbers.
    Call(_successCallBack, 1, _luaTarget, 1, double(dataLength));
    if (_file.ends_with(".zip")) UnZip(_file, _unCompressPath);
}

void FileLoader::UnZip(const std::string& zipFilePath, const std::string& unZipDir) {
    if (zipFilePath.empty()) throw std::runtime_error("压缩文件不能为空！");
    if (!fs::is_regular_file(zipFilePath)) throw FileNotFound("压缩文件不存在！");
    std::string folder = ExtractionFolder(zipFilePath, unZipDir);
    {
        ZipArchive zip(zipFilePath);
        ExtractEntries(zip, zipFilePath, folder);
    }  // closed before the downloaded archive is deleted
    if (!_file.empty()) fs::remove(_file);  // nothing downloaded: nothing to delete
    Call(_successCallBack, 1, _luaTarget, 2);
}

void FileLoader::UnZipResource(const std::string& zipFileName, const std::optional<std::string>& zipFilePath,
                               const std::string& unZipPath, LuaFunction callback, LuaValue target, bool needDelete) {
    if (zipFilePath && zipFilePath->empty()) {
        Call(callback, target, 2, std::string("压缩文件路径为空！"));
        return;
    }
    if (!zipFilePath || !fs::is_regular_file(*zipFilePath)) {
        Call(callback, target, 2, "压缩文件不存在: " + zipFilePath.value_or(""));
        return;
    }
    std::string folder = ExtractionFolder(*zipFilePath, unZipPath);
    std::string copy = folder + zipFileName;
    if (copy != *zipFilePath) fs::copy_file(*zipFilePath, copy, fs::copy_options::overwrite_existing);
    {
        ZipArchive zip(copy);
        ExtractEntries(zip, copy, folder);
    }
    if (needDelete) fs::remove(copy);
    Call(callback, target, 1);
}

}  // namespace Quillbase
