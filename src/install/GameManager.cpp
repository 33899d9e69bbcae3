#include "install/GameManager.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "boot/AppConst.h"
#include "engine/StrictRun.h"
#include "boot/Util.h"
#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/GameObject.h"
#include "engine/platform/Platform.h"
#include "engine/Screen.h"
#include "engine/url/UrlLoad.h"
#include "files/ZipArchive.h"
#include "install/ArchiveUnpacker.h"
#include "install/InstallFiles.h"
#include "install/ResourceList.h"
#include "install/StagedFile.h"
#include "script/LuaManager.h"
#include "sdk/SDKManager.h"

namespace Quillbase {

using namespace VellumEngine;

namespace {
constexpr const char* kUnpackingLine = "正在解包文件:>";
constexpr const char* kArchiveMarker = "gamelua/GameScene.lua";  // its presence: the archive is unpacked

bool IsAndroid() { return Platform::Identity() == RuntimePlatform::Android; }

void Info(const std::string& text) { Console::Write(LogType::Log, text); }

// The body of a finished load; a load that failed is no content and throws.
BytesPtr LoadedBytes(const UrlLoad& load) {
    if (!load.error().empty()) throw std::runtime_error("cannot load " + load.url() + ": " + load.error());
    BytesPtr bytes = load.bytes();
    return bytes ? bytes : std::make_shared<const Bytes>();
}

void WriteLoaded(const UrlLoad& load, const std::string& target) {
    BytesPtr bytes = LoadedBytes(load);
    StagedFile::WriteWhole(target, bytes->data(), bytes->size());
}
}  // namespace

bool GameManager::Attempt(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        const std::string error = std::string("content installation stopped: ") + e.what();
        Console::Write(LogType::Error, error);
        VellumEngine::StrictRun::Fail(error);
        return false;
    }
}

void GameManager::Awake() {
    auto* sdk = gameObject()->AddComponent<SDKManager>();
    AppConst::Version = sdk->ucall(4, "");
    // The first step may already start the script host and its main script: the settings
    // below then override what that script set.
    StartRoutine(OnExtractCodeZip());
    Screen::setSleepTimeout(int(SleepTimeout::NeverSleep));
    Application::setTargetFrameRate(AppConst::GameFrameRate);
}

Routine GameManager::OnExtractCodeZip() {
    const std::string source = Util::AppContentPath() + "lua.zip";
    const std::string data = Util::DataPath();
    if (!Attempt([&] { InstallFiles::CreateFolder(data); })) co_return;
    const std::string target = data + "lua.zip";
    if (InstallFiles::IsFile(target)) {
        Attempt([&] {
            try {
                UnZipResource();
            } catch (const DamagedArchive&) {
                SetAsideDamagedArchive(target);
                throw;
            }
        });
    } else if (IsAndroid()) {
        // The archive inside the package is never used on Android.
        Attempt([this] { CheckExtractResource(); });
        co_await NextFrame{};
    } else if (InstallFiles::IsFile(source)) {
        Attempt([&] {
            InstallFiles::Copy(source, target);
            UnZipResource();
        });
    } else {
        Attempt([this] { CheckExtractResource(); });
    }
    co_await EndOfFrame{};
}

void GameManager::SetAsideDamagedArchive(const std::string& archive) {
    // On the desktop the data folder is the packaged content folder: the archive is the
    // only copy and stays.
    if (InstallFiles::SameFile(Util::DataPath(), Platform::StreamingAssetsPath())) return;
    const std::string aside = archive + ".damaged";
    std::error_code ec;
    std::filesystem::rename(archive, aside, ec);  // replaces an archive set aside before
    if (ec) {
        Console::Write(LogType::Error, "cannot move the damaged archive " + archive + " aside: " + ec.message());
        return;
    }
    Console::Write(LogType::Warning, "moved the damaged archive " + archive + " aside to " + aside +
                                         "; the next start installs the packaged content");
}

void GameManager::UnZipResource() {
    const std::string data = Util::DataPath();
    if (InstallFiles::IsFolder(data) && InstallFiles::IsFolder(data + "gamelua/") && InstallFiles::IsFile(data + kArchiveMarker))
        OnResourceInited();
    else
        UnLuaZip(data + "lua.zip", data);
}

void GameManager::CheckExtractResource() {
    const std::string data = Util::DataPath();
    if (InstallFiles::IsFolder(data) && InstallFiles::IsFolder(data + "lua/") && InstallFiles::IsFile(data + "files.txt"))
        CheckExtractGameLua();
    else
        StartRoutine(OnExtractResource());
}

void GameManager::CheckExtractGameLua() {
    const std::string data = Util::DataPath();
    bool present = InstallFiles::IsFolder(data) && InstallFiles::IsFolder(data + "gamelua/");
    for (const char* name : kEntryScripts) present = present && InstallFiles::IsFile(data + name);
    if (present) OnResourceInited();
    else StartRoutine(OnExtractGameLua());
}

Routine GameManager::OnExtractResource() {
    const std::string content = Util::AppContentPath(), data = Util::DataPath();
    const std::string listSource = content + "files.txt", listTarget = data + "files.txt";
    const bool android = IsAndroid();
    if (!android && InstallFiles::SameFile(listSource, listTarget)) {
        // The data folder is the packaged content folder itself (the desktop): every listed
        // file already lies where it belongs, and nothing may be deleted.
        Attempt([this] { CheckExtractGameLua(); });
        co_return;
    }
    if (!Attempt([&] { InstallFiles::RemoveIfExists(listTarget); })) co_return;

    // The list is kept in memory and written last, after the files it names.
    std::string listText;
    if (android) {
        std::shared_ptr<UrlLoad> load = UrlLoad::Start(listSource);
        co_await WaitForUrl{load};
        if (!Attempt([&] {
                BytesPtr bytes = LoadedBytes(*load);
                listText.assign(bytes->begin(), bytes->end());
            }))
            co_return;
        co_await NextFrame{};
        load->Dispose();
        co_await EndOfFrame{};
    } else {
        if (!Attempt([&] { listText = InstallFiles::ReadWhole(listSource); })) co_return;
        co_await EndOfFrame{};
    }

    std::vector<std::string> names = ResourceList::Names(listText);
    std::string madeFolder;  // the folder of the previous file, known to exist
    for (const std::string& name : names) {
        if (!ZipArchive::IsSafeEntryName(name)) {
            Console::Write(LogType::Warning, "skipped the line " + name + " of " + listSource + ": it would land outside " + data);
            continue;
        }
        const std::string source = content + name, target = data + name;
        Info(kUnpackingLine + source);
        const std::string folder = target.substr(0, target.find_last_of('/') + 1);
        if (folder != madeFolder) {
            if (!Attempt([&] { InstallFiles::CreateFolder(folder); })) co_return;
            madeFolder = folder;
        }
        if (android) {
            std::shared_ptr<UrlLoad> load = UrlLoad::Start(source);
            co_await WaitForUrl{load};
            if (!Attempt([&] { WriteLoaded(*load, target); })) co_return;
            co_await NextFrame{};
            load->Dispose();
            co_await EndOfFrame{};
        } else {
            if (!Attempt([&] { InstallFiles::Copy(source, target); })) co_return;
            co_await EndOfFrame{};
        }
    }
    if (!Attempt([&] { StagedFile::WriteWhole(listTarget, listText.data(), listText.size()); })) co_return;
    names.clear();
    listText.clear();
    co_await WaitForSeconds{0.1};
    Attempt([this] { CheckExtractGameLua(); });
}

Routine GameManager::OnExtractGameLua() {
    const std::string content = Util::AppContentPath(), data = Util::DataPath();
    const bool android = IsAndroid();
    if (!Attempt([&] { InstallFiles::CreateFolder(data + "gamelua"); })) co_return;
    for (const char* name : kEntryScripts) {
        const std::string source = content + name, target = data + name;
        if (InstallFiles::IsFile(target)) continue;
        if (android) {
            std::shared_ptr<UrlLoad> load = UrlLoad::Start(source);
            co_await WaitForUrl{load};
            Info(kUnpackingLine + source);
            if (!Attempt([&] { WriteLoaded(*load, target); })) co_return;
            co_await NextFrame{};
            load->Dispose();
            co_await EndOfFrame{};
        } else {
            // On the desktop a script missing here is missing from the content itself.
            if (InstallFiles::SameFile(source, target)) continue;
            Info(kUnpackingLine + source);
            if (!Attempt([&] { InstallFiles::Copy(source, target); })) co_return;
            co_await EndOfFrame{};
        }
    }
    Attempt([this] { OnResourceInited(); });
}

void GameManager::UnLuaZip(const std::string& zipFilePath, const std::string& unZipDir) {
    std::string folder = unZipDir;
    if (folder.empty()) {
        size_t slash = zipFilePath.find_last_of('/');
        folder = slash == std::string::npos ? "./" : zipFilePath.substr(0, slash);
    }
    if (folder.empty() || folder.back() != '/') folder += '/';
    InstallFiles::CreateFolder(folder);
    ArchiveUnpacker::Unpack(zipFilePath, folder, kArchiveMarker, [this] { OnResourceInited(); });
}

void GameManager::OnResourceInited() {
    // One script host per boot object. The running game's scripts reach this through
    // UnLuaZip, UnZipResource and CheckExtract*: the installation work is done by then,
    // and a second VM would run the main script again beside the first (from its Start,
    // for ever).
    if (HasLiveScriptHost()) return;
    gameObject()->AddComponent<LuaManager>();
    if (LuaManager* host = LuaManager::instance.get()) host->InitStart();
}

bool GameManager::HasLiveScriptHost() const {
    return gameObject()->GetComponent([](const Component* c) {
        auto* host = dynamic_cast<const LuaManager*>(c);
        return host && !host->IsDestroyed() && host->lua();
    }) != nullptr;
}

}  // namespace Quillbase
