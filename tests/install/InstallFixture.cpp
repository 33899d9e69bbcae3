#include "InstallFixture.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "app/ContentPackage.h"
#include "boot/AppConst.h"
#include "boot/Util.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/platform/Platform.h"
#include "engine/Screen.h"
#include "install/StagedFile.h"
#include "script/LuaManager.h"

namespace fs = std::filesystem;
using VellumEngine::Platform;
using VellumEngine::RuntimePlatform;

namespace QuillTest {

std::string PlatformName(InstallPlatform platform) {
    switch (platform) {
        case InstallPlatform::Desktop: return "Desktop";
        case InstallPlatform::Copying: return "Copying";
        case InstallPlatform::Android: return "Android";
    }
    return "?";
}

// Writes a real archive in the order of the entries, which tests use to place a damaged entry
// after a good one. A name ending in a slash becomes a folder entry and its bytes are ignored.
void MakeZip(const std::string& path, const ZipEntries& entries, bool stored) {
    fs::create_directories(fs::path(path).parent_path());
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, bytes] : entries) {
        zip_int64_t index;
        if (!name.empty() && name.back() == '/') {
            // libzip adds the closing slash of a folder entry itself, so the name goes in without
            // it.
            index = zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // zip_close reads the source; the library keeps its own copy of the bytes.
            void* copy = bytes.empty() ? nullptr : std::malloc(bytes.size());
            if (copy) std::memcpy(copy, bytes.data(), bytes.size());
            // The last argument hands the buffer to libzip, which releases it with free; hence
            // malloc and not new. An empty entry has no buffer and nothing to release.
            zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), copy != nullptr);
            index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // Stored entries keep their bytes verbatim in the archive, so a test can find a
            // payload there and change one byte of it.
            if (index >= 0 && stored) zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        if (index < 0) throw std::runtime_error("cannot add " + name + " to " + path + ": " + zip_strerror(archive));
    }
    // libzip writes the archive only on closing, so a failure to write shows up here and not while
    // entries are added.
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path);
}

// Tests that pick no platform run on the copying one; the others call UsePlatform again, which
// replaces every path set here.
void InstallFixture::SetUp() {
    EngineFixture::SetUp();
    UsePlatform(InstallPlatform::Copying);
}

// The platform identity and the cached values outlive a fixture, so they are put back for
// whichever test runs next in this process.
void InstallFixture::TearDown() {
    EngineFixture::TearDown();
    Platform::SetIdentity(RuntimePlatform::WindowsPlayer);
    Quillbase::Util::ResetCaches();
}

void InstallFixture::UsePlatform(InstallPlatform platform) {
    // Set first, because ContentFolder and DataDir both depend on it.
    platform_ = platform;
    fs::create_directories(ContentFolder());
    switch (platform) {
        case InstallPlatform::Desktop:
            Platform::SetIdentity(RuntimePlatform::WindowsPlayer);
            Platform::SetDataPath(dir_ / "game");
            Platform::SetStreamingAssetsPath(dir_ / "game/ShippedContent");
            break;
        case InstallPlatform::Copying:
            Platform::SetIdentity(RuntimePlatform::IPhonePlayer);  // content in game/Raw/
            Platform::SetDataPath(dir_ / "game");
            Platform::SetStreamingAssetsPath(dir_ / "game/Raw");
            break;
        case InstallPlatform::Android:
            Platform::SetIdentity(RuntimePlatform::Android);
            // On Android the data path is the package file itself, and the content is addressed as
            // a folder inside that archive.
            Platform::SetDataPath(PackagePath());
            Platform::SetStreamingAssetsPath("jar:file://" + PackagePath() + "!/assets");
            break;
    }
    Platform::SetPersistentDataPath(dir_ / "persistent");
    // Comes after all the paths are set, so that nothing cached under the former platform is used
    // with the new ones.
    Quillbase::Util::ResetCaches();
}

std::string InstallFixture::ContentFolder() const {
    switch (platform_) {
        case InstallPlatform::Desktop: return dir_ / "game/ShippedContent";
        case InstallPlatform::Copying: return dir_ / "game/Raw";
        case InstallPlatform::Android: return dir_ / "stage/ShippedContent";
    }
    return {};
}

// Ends in a slash, unlike ContentFolder, so relative names are appended directly. Elsewhere than
// on the desktop the folder is named after version 1.0.0, with underscores for the dots; on the
// desktop it is the content folder, so Data and Content write to the same place.
std::string InstallFixture::DataDir() const {
    return platform_ == InstallPlatform::Desktop ? ContentFolder() + "/" : (dir_ / "persistent/1_0_0/");
}

void InstallFixture::Content(const std::string& relative, const std::string& bytes) {
    WriteFile(ContentFolder() + "/" + relative, bytes);
    contentChanged_ = true;
}

void InstallFixture::ContentZip(const std::string& relative, const ZipEntries& entries, bool stored) {
    MakeZip(ContentFolder() + "/" + relative, entries, stored);
    contentChanged_ = true;
}

void InstallFixture::Data(const std::string& relative, const std::string& bytes) { WriteFile(DataDir() + relative, bytes); }

void InstallFixture::DataZip(const std::string& relative, const ZipEntries& entries, bool stored) {
    MakeZip(DataDir() + relative, entries, stored);
}

// False for a folder of that name as well as for a missing file; the error code keeps a missing
// data folder from throwing.
bool InstallFixture::DataHas(const std::string& relative) const {
    std::error_code ec;
    return fs::is_regular_file(DataDir() + relative, ec);
}

std::string InstallFixture::ReadData(const std::string& relative) const { return ReadFile(DataDir() + relative); }

std::vector<std::string> InstallFixture::LeftoverTemporaries() const {
    std::vector<std::string> found;
    std::error_code ec;
    // Asking StagedFile for the suffix keeps this search in step with it, as long as a temporary
    // name is the target's path with something appended.
    const std::string suffix = Quillbase::StagedFile::TemporaryNameOf("");
    // A data folder that does not exist sets the error code at once and gives an empty result, not
    // a failure.
    for (auto it = fs::recursive_directory_iterator(DataDir(), ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string name = it->path().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) found.push_back(name);
    }
    return found;
}

// The tag is set when the script is loaded, startedWith only when Start is called, so a test can
// tell which copy was loaded and whether it was started.
std::string InstallFixture::GameLua(const std::string& tag) {
    return "startedTag = '" + tag + "'\nfunction Start(root) startedWith = root.name end\n";
}

// Returns the names that the list should yield, in its order, written out by hand so that they do
// not depend on the parser under test. The entry scripts and unlisted.txt are left out because the
// list does not name them.
std::vector<std::string> InstallFixture::StandardContent() {
    // Every line form: a byte-order mark, three fields, CRLF, CR, empty lines, a line with
    // an empty first field.
    Content("files.txt",
            "\xEF\xBB\xBFlua/main.lua|0123abcd|42\r\n"
            "lua/sub/deeper/util.lua|ffff|7\n"
            "\n"
            "|no name|1\n"
            "res/picture.bin\r"
            "\r\n"
            "res/notes.txt|x");
    Content("lua/main.lua", "-- main\n");
    Content("lua/sub/deeper/util.lua", "return 42\n");
    std::string picture;
    // As 7 and 256 share no factor, the pattern runs through all 256 byte values, zero and line
    // ends included; i = 37 gives 259 % 256 = 3. A copy that treated the file as text would show.
    for (int i = 0; i < 5000; ++i) picture += char(i * 7 % 256);
    Content("res/picture.bin", picture);
    Content("res/notes.txt", "notes\n");
    Content("unlisted.txt", "not in the list\n");
    Content("gamelua/Game.lua", GameLua("content"));
    Content("gamelua/GameScene.lua", "return 'scene'\n");
    Content("gamelua/GameConfig.lua", "return 'config'\n");
    return {"lua/main.lua", "lua/sub/deeper/util.lua", "res/picture.bin", "res/notes.txt"};
}

// Packs only after a content change, so a package that a test has overwritten by hand survives the
// next boot. Tests also call it early to have the packing done before they limit file sizes.
void InstallFixture::PrepareContent() {
    if (platform_ != InstallPlatform::Android || !contentChanged_) return;
    Quillbase::ContentPackage::Pack(ContentFolder(), PackagePath());
    contentChanged_ = false;
}

Quillbase::GameManager* InstallFixture::Boot() {
    PrepareContent();
    Quillbase::AppConst::Version = "0.9";  // the SDK bridge's answer replaces it
    // Starting values other than the ones the installer sets, so a test can see that it did set
    // them.
    VellumEngine::Application::setTargetFrameRate(-1);
    VellumEngine::Screen::setSleepTimeout(int(VellumEngine::SleepTimeout::SystemSetting));
    // ScriptsStarted looks for this object's name, which Start receives through its root argument.
    return VellumEngine::GameObject::Create("Driver")->AddComponent<Quillbase::GameManager>();
}

// Clears the engine and the caches but leaves the disk alone, so the new boot finds what the last
// one installed.
Quillbase::GameManager* InstallFixture::Reboot() {
    VellumEngine::Engine::Instance().Reset();
    Quillbase::Util::ResetCaches();
    return Boot();
}

// Waits for the routines to end, which they also do when the installation fails, so success must
// be checked separately. The assertion leaves only this helper; the calling test goes on.
void InstallFixture::RunInstallation(int maxFrames) {
    ASSERT_TRUE(FramesUntil([] { return VellumEngine::Engine::Instance().RoutineCount() == 0; }, maxFrames))
        << "the installation's routines still run after " << maxFrames << " frames";
}

bool InstallFixture::ScriptsStarted() const {
    Quillbase::LuaManager* host = Quillbase::LuaManager::instance.get();
    if (!host || !host->lua()) return false;
    lua_State* L = host->lua()->L();
    lua_getglobal(L, "startedWith");
    bool started = lua_isstring(L, -1) && std::string(lua_tostring(L, -1)) == "Driver";
    lua_pop(L, 1);
    return started;
}

std::string InstallFixture::StartedTag() const {
    Quillbase::LuaManager* host = Quillbase::LuaManager::instance.get();
    if (!host || !host->lua()) return "";
    lua_State* L = host->lua()->L();
    lua_getglobal(L, "startedTag");
    // Copied into a string before the pop, since Lua may collect the value once it is off the
    // stack.
    std::string tag = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return tag;
}

}  // namespace QuillTest
