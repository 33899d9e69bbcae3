// The installer's decisions at boot, row by row, on real folders, real archives and real
// packages, on the three kinds of platform.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "InstallFixture.h"
#include "boot/AppConst.h"
#include "boot/Util.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "script/LuaManager.h"

using namespace QuillTest;
using Quillbase::LuaManager;

namespace {

constexpr const char* kUnpacking = "正在解包文件:>";

class InstallRoutes : public InstallFixture, public ::testing::WithParamInterface<InstallPlatform> {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        UsePlatform(GetParam());
    }
    // Puts a file where the data folder is: beside the content on the desktop.
    void Installed(const std::string& relative, const std::string& bytes) {
        if (platform() == InstallPlatform::Desktop) Content(relative, bytes);
        else Data(relative, bytes);
    }
    void InstalledZip(const std::string& relative, const ZipEntries& entries) {
        if (platform() == InstallPlatform::Desktop) ContentZip(relative, entries);
        else DataZip(relative, entries);
    }
};

std::string Name(const ::testing::TestParamInfo<InstallPlatform>& info) { return PlatformName(info.param); }

// The archive of the script route: folder entries, a folder that exists only in a file's
// name, a file spanning many 2048-byte pieces.
ZipEntries ScriptArchive(const std::string& tag) {
    std::string big;
    for (int i = 0; i < 20000; ++i) big += char('a' + i % 23);
    return {{"gamelua/", ""},
            {"gamelua/Game.lua", InstallFixture::GameLua(tag)},
            {"gamelua/GameScene.lua", "return 'scene from the archive'\n"},
            {"gamelua/GameConfig.lua", "return {}\n"},
            {"empty/", ""},
            {"deep/er/big.txt", big},
            {"lua/main.lua", "-- from the archive\n"}};
}

TEST_P(InstallRoutes, ACompleteDataFolderStartsTheScriptsInsideTheInstallersCreation) {
    Installed("lua/main.lua", "-- installed\n");
    Installed("files.txt", "lua/main.lua\n");
    Installed("gamelua/Game.lua",
              GameLua("installed") + "function Start(root) startedWith = root.name VellumEngine.Application.targetFrameRate = 12 end\n");
    Installed("gamelua/GameScene.lua", "return 1\n");
    Installed("gamelua/GameConfig.lua", "return 1\n");
    if (platform() != InstallPlatform::Desktop) {
        Content("files.txt", "lua/main.lua\n");
        Content("lua/main.lua", "-- shipped\n");
        Content("gamelua/Game.lua", GameLua("content"));
    }
    ConsoleCapture console;
    Boot();
    EXPECT_TRUE(ScriptsStarted());  // before any frame
    EXPECT_EQ(StartedTag(), "installed");
    // The frame rate and sleep settings come after the main script and override it.
    EXPECT_EQ(VellumEngine::Application::targetFrameRate(), 30);
    EXPECT_EQ(VellumEngine::Screen::sleepTimeout(), int(VellumEngine::SleepTimeout::NeverSleep));
    EXPECT_EQ(Quillbase::AppConst::Version, "1.0.0");
    EXPECT_EQ(Quillbase::Util::DataPath(), DataDir());
    EXPECT_EQ(console.Count(kUnpacking), 0);
    EXPECT_EQ(console.messages().at(0).text, "ucall:4,");
    RunInstallation();
    EXPECT_EQ(ReadData("lua/main.lua"), "-- installed\n");
}

TEST_P(InstallRoutes, AnArchiveWithGameSceneInPlaceIsNotUnpacked) {
    InstalledZip("lua.zip", ScriptArchive("archive"));
    Installed("gamelua/Game.lua", GameLua("installed"));
    Installed("gamelua/GameScene.lua", "return 1\n");
    Boot();
    EXPECT_TRUE(ScriptsStarted());
    EXPECT_EQ(StartedTag(), "installed");
    EXPECT_FALSE(DataHas("deep/er/big.txt"));
    EXPECT_FALSE(DataHas("gamelua/GameConfig.lua"));
}

TEST_P(InstallRoutes, AnArchiveInTheDataFolderIsUnpackedThenTheScriptsStart) {
    const ZipEntries entries = ScriptArchive("archive");
    InstalledZip("lua.zip", entries);
    ConsoleCapture console;
    Boot();
    EXPECT_TRUE(ScriptsStarted());  // unpacked inside the creation
    EXPECT_EQ(StartedTag(), "archive");
    for (const auto& [name, bytes] : entries) {
        if (name.back() == '/') EXPECT_TRUE(std::filesystem::is_directory(DataDir() + name)) << name;
        else EXPECT_EQ(ReadData(name), bytes) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(DataDir() + "empty"));
    EXPECT_TRUE(DataHas("lua.zip"));  // never deleted
    EXPECT_EQ(console.Count(kUnpacking), 0);
    EXPECT_TRUE(LeftoverTemporaries().empty());
}

TEST_P(InstallRoutes, AnArchiveWithGameSceneButWithoutGameLuaStartsScriptsThatFindNoMainScript) {
    InstalledZip("lua.zip", ScriptArchive("archive"));
    Installed("gamelua/GameScene.lua", "return 1\n");
    ConsoleCapture console;
    Boot();
    EXPECT_NE(LuaManager::instance.get(), nullptr);
    EXPECT_FALSE(DataHas("deep/er/big.txt"));  // nothing unpacked
    EXPECT_EQ(console.Count("######Game.lua####ERROR###"), 1);
}

INSTANTIATE_TEST_SUITE_P(Platforms, InstallRoutes,
                         ::testing::Values(InstallPlatform::Desktop, InstallPlatform::Copying, InstallPlatform::Android), Name);

// The routes that copy from the content location (all but the desktop, whose data folder
// is the content).
class CopyRoutes : public InstallRoutes {};
INSTANTIATE_TEST_SUITE_P(Platforms, CopyRoutes, ::testing::Values(InstallPlatform::Copying, InstallPlatform::Android), Name);

TEST_P(CopyRoutes, TheResourceRouteCopiesEveryListedFileOneAFrameThenTheEntryScripts) {
    const std::vector<std::string> listed = StandardContent();
    ConsoleCapture console;
    Boot();
    EXPECT_FALSE(ScriptsStarted());

    // The frame in which each file appeared under its name.
    std::map<std::string, int> appeared;
    std::vector<std::string> watched = listed;
    for (const char* name : Quillbase::GameManager::kEntryScripts) watched.push_back(name);
    watched.push_back("files.txt");
    int frame = 0;
    for (; frame < 200 && !ScriptsStarted(); ++frame) {
        for (const std::string& name : watched)
            if (!appeared.count(name) && DataHas(name)) appeared[name] = frame;
        Frames(1);
    }
    ASSERT_TRUE(ScriptsStarted()) << "after " << frame << " frames";
    EXPECT_EQ(StartedTag(), "content");

    const int framesPerFile = platform() == InstallPlatform::Android ? 2 : 1;
    ASSERT_EQ(appeared.size(), watched.size());
    for (size_t i = 1; i < listed.size(); ++i)
        EXPECT_EQ(appeared[listed[i]] - appeared[listed[i - 1]], framesPerFile) << listed[i];
    // The list lands after the last listed file; the entry scripts after the list.
    EXPECT_GE(appeared["files.txt"], appeared[listed.back()]);
    // The entry scripts follow the list after a pause of 0.1 s: three frames of 1/30 s, a
    // fourth when the wait ends just past a frame boundary.
    const int pause = appeared["gamelua/Game.lua"] - appeared["files.txt"];
    EXPECT_GE(pause, 3);
    EXPECT_LE(pause, 4);
    for (const char* name : Quillbase::GameManager::kEntryScripts) EXPECT_GT(appeared[name], appeared["files.txt"]) << name;

    for (const std::string& name : listed) EXPECT_EQ(ReadData(name), ReadFile(ContentFolder() + "/" + name)) << name;
    EXPECT_EQ(ReadData("files.txt"), ReadFile(ContentFolder() + "/files.txt"));
    EXPECT_FALSE(DataHas("unlisted.txt"));
    EXPECT_TRUE(LeftoverTemporaries().empty());

    // One console line per copied file, in order, naming its source.
    std::vector<std::string> lines;
    for (const auto& m : console.messages())
        if (m.text.rfind(kUnpacking, 0) == 0) lines.push_back(m.text);
    std::vector<std::string> expected;
    for (const std::string& name : listed) expected.push_back(kUnpacking + Quillbase::Util::AppContentPath() + name);
    for (const char* name : Quillbase::GameManager::kEntryScripts) expected.push_back(kUnpacking + Quillbase::Util::AppContentPath() + name);
    EXPECT_EQ(lines, expected);

    // The next boot finds everything in place.
    ConsoleCapture second;
    Reboot();
    EXPECT_TRUE(ScriptsStarted());
    EXPECT_EQ(second.Count(kUnpacking), 0);
}

TEST_P(CopyRoutes, OnlyAMissingGameLuaIsCopied) {
    StandardContent();
    Data("lua/main.lua", "-- installed\n");
    Data("files.txt", "lua/main.lua\n");
    Data("gamelua/GameScene.lua", "return 'installed scene'\n");
    Data("gamelua/GameConfig.lua", "return 'installed config'\n");
    ConsoleCapture console;
    Boot();
    RunInstallation();
    EXPECT_TRUE(ScriptsStarted());
    EXPECT_EQ(StartedTag(), "content");
    EXPECT_EQ(console.Count(kUnpacking), 1);
    EXPECT_EQ(console.Count(kUnpacking + Quillbase::Util::AppContentPath() + "gamelua/Game.lua"), 1);
    EXPECT_EQ(ReadData("gamelua/GameScene.lua"), "return 'installed scene'\n");
    EXPECT_EQ(ReadData("gamelua/GameConfig.lua"), "return 'installed config'\n");
    EXPECT_FALSE(DataHas("res/picture.bin"));  // the resources count as installed
}

TEST_F(InstallFixture, AnArchiveInThePackagedContentIsCopiedWhereThePlatformCopies) {
    const ZipEntries entries = ScriptArchive("archive");
    ContentZip("lua.zip", entries);
    Boot();
    EXPECT_TRUE(ScriptsStarted());
    EXPECT_EQ(StartedTag(), "archive");
    EXPECT_EQ(ReadData("lua.zip"), ReadFile(ContentFolder() + "/lua.zip"));
    EXPECT_EQ(ReadData("deep/er/big.txt"), entries[5].second);
}

TEST_F(InstallFixture, OnAndroidTheArchiveInThePackageIsNeverUsed) {
    UsePlatform(InstallPlatform::Android);
    StandardContent();
    ContentZip("lua.zip", ScriptArchive("archive"));
    Boot();
    RunInstallation();
    EXPECT_TRUE(ScriptsStarted());
    EXPECT_EQ(StartedTag(), "content");
    EXPECT_FALSE(DataHas("lua.zip"));
    EXPECT_FALSE(DataHas("deep/er/big.txt"));
}

// The desktop's data folder is its packaged content folder: nothing there is deleted or
// copied onto itself, whatever the existence tests find missing.
TEST_F(InstallFixture, OnTheDesktopNothingIsDeletedOrCopiedOntoItself) {
    UsePlatform(InstallPlatform::Desktop);
    Content("files.txt", "res/a.bin\nlua/never.lua\n");  // no lua/ folder: the resource route
    Content("res/a.bin", "shipped bytes");
    Content("gamelua/Game.lua", GameLua("shipped"));
    auto inode = [&](const std::string& name) {
        struct stat st {};
        ::stat((ContentFolder() + "/" + name).c_str(), &st);
        return st.st_ino;
    };
    const auto listBefore = inode("files.txt"), fileBefore = inode("res/a.bin");
    ConsoleCapture console;
    Boot();
    EXPECT_TRUE(ScriptsStarted());  // at once: there is nothing to install
    EXPECT_EQ(StartedTag(), "shipped");
    EXPECT_EQ(ReadFile(ContentFolder() + "/files.txt"), "res/a.bin\nlua/never.lua\n");
    EXPECT_EQ(ReadFile(ContentFolder() + "/res/a.bin"), "shipped bytes");
    EXPECT_EQ(inode("files.txt"), listBefore);  // the very same files, not copies
    EXPECT_EQ(inode("res/a.bin"), fileBefore);
    EXPECT_EQ(console.Count(kUnpacking), 0);
    EXPECT_TRUE(LeftoverTemporaries().empty());
    RunInstallation();
}

}  // namespace
