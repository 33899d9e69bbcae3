// Failures end the installation with a console error naming the file, leave nothing
// half-written under a final name, and a later boot completes the installation.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "InstallFixture.h"
#include "engine/Console.h"
#include "engine/platform/SharedLibrary.h"
#include "script/LuaManager.h"

using namespace QuillTest;

namespace {

class InstallFailures : public InstallFixture, public ::testing::WithParamInterface<InstallPlatform> {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        UsePlatform(GetParam());
    }
    // The console errors of the installation.
    static std::vector<std::string> Errors(const ConsoleCapture& console) {
        std::vector<std::string> errors;
        for (const auto& m : console.messages())
            if (m.type == VellumEngine::LogType::Error || m.type == VellumEngine::LogType::Exception) errors.push_back(m.text);
        return errors;
    }
    void ExpectStoppedWithErrorNaming(const ConsoleCapture& console, const std::string& what) {
        auto errors = Errors(console);
        ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "no error" : errors[0]);
        EXPECT_EQ(errors[0].rfind("content installation stopped: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(what), std::string::npos) << errors[0];
        EXPECT_FALSE(ScriptsStarted());
        EXPECT_EQ(Quillbase::LuaManager::instance.get(), nullptr);
        EXPECT_TRUE(LeftoverTemporaries().empty());
    }
    void ExpectCompletesOnTheNextBoot(const std::vector<std::string>& listed) {
        ConsoleCapture console;
        Reboot();
        RunInstallation();
        EXPECT_TRUE(Errors(console).empty()) << Errors(console)[0];
        EXPECT_TRUE(ScriptsStarted());
        for (const std::string& name : listed) EXPECT_EQ(ReadData(name), ReadFile(ContentFolder() + "/" + name)) << name;
        EXPECT_TRUE(DataHas("files.txt"));
    }
};

std::string Name(const ::testing::TestParamInfo<InstallPlatform>& info) { return PlatformName(info.param); }
INSTANTIATE_TEST_SUITE_P(Platforms, InstallFailures, ::testing::Values(InstallPlatform::Copying, InstallPlatform::Android), Name);

TEST_P(InstallFailures, AListedFileMissingFromTheContent) {
    std::vector<std::string> listed = StandardContent();
    Content("files.txt", "lua/main.lua\nlua/missing.lua\nres/notes.txt\n");
    ConsoleCapture console;
    Boot();
    RunInstallation();
    ExpectStoppedWithErrorNaming(console, "lua/missing.lua");
    EXPECT_TRUE(DataHas("lua/main.lua"));
    EXPECT_FALSE(DataHas("lua/missing.lua"));
    EXPECT_FALSE(DataHas("res/notes.txt"));
    EXPECT_FALSE(DataHas("files.txt"));  // so the next boot installs the resources again

    Content("lua/missing.lua", "-- found\n");
    ExpectCompletesOnTheNextBoot({"lua/main.lua", "lua/missing.lua", "res/notes.txt"});
}

TEST_P(InstallFailures, AMissingEntryScript) {
    StandardContent();
    std::filesystem::remove(ContentFolder() + "/gamelua/GameScene.lua");
    ConsoleCapture console;
    Boot();
    RunInstallation();
    ExpectStoppedWithErrorNaming(console, "gamelua/GameScene.lua");
    EXPECT_TRUE(DataHas("gamelua/Game.lua"));
    EXPECT_FALSE(DataHas("gamelua/GameScene.lua"));
    Content("gamelua/GameScene.lua", "return 'scene'\n");
    ExpectCompletesOnTheNextBoot({"gamelua/Game.lua", "gamelua/GameScene.lua", "gamelua/GameConfig.lua"});
}

// A full disk, made real for this process: files may not grow beyond a limit (the signal
// that the limit raises is ignored, so writes fail with EFBIG instead).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_P(InstallFailures, AFullDisk) {
    std::vector<std::string> listed = StandardContent();
    Content("res/picture.bin", std::string(300 * 1024, 'p'));
    Data("res/picture.bin", "an older picture");  // replaced only by a whole new one
    PrepareContent();
    ConsoleCapture console;
    {
        FileSizeLimit limit(64 * 1024);
        Boot();
        RunInstallation();
    }
    ExpectStoppedWithErrorNaming(console, DataDir() + "res/picture.bin");
    EXPECT_EQ(ReadData("res/picture.bin"), "an older picture");
    EXPECT_FALSE(DataHas("files.txt"));
    ExpectCompletesOnTheNextBoot(listed);
}

TEST_F(InstallFixture, APackageThatIsNotAZip) {
    UsePlatform(InstallPlatform::Android);
    std::vector<std::string> listed = StandardContent();
    PrepareContent();
    const std::string good = ReadFile(PackagePath());
    WriteFile(PackagePath(), "this is not an archive");
    ConsoleCapture console;
    Boot();
    RunInstallation();
    bool named = false;
    for (const auto& m : console.messages())
        named = named || (m.type == VellumEngine::LogType::Error && m.text.find(PackagePath()) != std::string::npos &&
                          m.text.find("files.txt") != std::string::npos);
    EXPECT_TRUE(named);
    EXPECT_FALSE(ScriptsStarted());
    EXPECT_FALSE(DataHas("files.txt"));

    WriteFile(PackagePath(), good);
    Reboot();
    RunInstallation();
    EXPECT_TRUE(ScriptsStarted());
    for (const std::string& name : listed) EXPECT_TRUE(DataHas(name)) << name;
}

// An archive whose later entry is damaged: the marker "gamelua/GameScene.lua", stored first,
// is held back, so the next boot unpacks again.
TEST_P(InstallFailures, ADamagedScriptArchive) {
    const std::string payload(10000, 'z');
    const ZipEntries entries = {{"gamelua/GameScene.lua", "return 1\n"},
                                {"gamelua/Game.lua", GameLua("archive")},
                                {"gamelua/GameConfig.lua", "return 1\n"},
                                {"res/payload.bin", payload}};
    DataZip("lua.zip", entries, /*stored=*/true);
    std::string archive = ReadData("lua.zip");
    archive[archive.find(payload) + 5000] = 'Y';  // the stored bytes no longer match their CRC
    Data("lua.zip", archive);
    ConsoleCapture console;
    Boot();
    RunInstallation();
    ExpectStoppedWithErrorNaming(console, DataDir() + "lua.zip");
    EXPECT_FALSE(DataHas("gamelua/GameScene.lua"));
    EXPECT_FALSE(DataHas("res/payload.bin"));

    DataZip("lua.zip", entries);
    Reboot();
    EXPECT_TRUE(ScriptsStarted());
    EXPECT_EQ(ReadData("res/payload.bin"), payload);
}

// A damaged script archive in a data folder of its own is moved aside, replacing one moved
// aside before, so that the next boot installs the packaged content instead of failing
// on it again for ever.
TEST_P(InstallFailures, ADamagedScriptArchiveIsMovedAsideForTheNextBoot) {
    std::vector<std::string> listed = StandardContent();
    const std::string payload(10000, 'z');
    DataZip("lua.zip", {{"gamelua/GameScene.lua", "return 1\n"}, {"res/payload.bin", payload}}, /*stored=*/true);
    std::string damaged = ReadData("lua.zip");
    damaged[damaged.find(payload) + 5000] = 'Y';
    Data("lua.zip", damaged);
    Data("lua.zip.damaged", "an archive moved aside by an earlier boot");
    ConsoleCapture console;
    Boot();
    RunInstallation();
    ExpectStoppedWithErrorNaming(console, DataDir() + "lua.zip");
    EXPECT_FALSE(DataHas("lua.zip"));
    EXPECT_EQ(ReadData("lua.zip.damaged"), damaged);
    EXPECT_EQ(console.Count("moved the damaged archive " + DataDir() + "lua.zip aside to " + DataDir() + "lua.zip.damaged"), 1);
    ExpectCompletesOnTheNextBoot(listed);
    EXPECT_EQ(ReadData("lua.zip.damaged"), damaged);
}

// Without the zip library (a stand-in that does not exist takes its place, in a fresh
// process) the script archive cannot be read, which says nothing of the archive: the
// installation stops naming the library and its reason, and the archive stays where it is.
// (On a copying platform: an Android package is itself made with libzip.)
TEST_F(InstallFixture, WithoutTheZipLibraryTheScriptArchiveStaysInPlace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UsePlatform(InstallPlatform::Copying);
            StandardContent();
            // Written by the zip program: this process must not open libzip before the stand-in.
            TempDir source;
            WriteFile(source / "gamelua/GameScene.lua", "return 1\n");
            std::string zip = "cd " + source.str() + " && zip -q -r lua.zip gamelua";
            if (std::system(zip.c_str()) != 0) std::_Exit(2);
            const std::string archive = ReadFile(source / "lua.zip");
            Data("lua.zip", archive);
            VellumEngine::SharedLibrary::Substitute("libzip", "libzip-not-installed.so.4");
            ConsoleCapture console;
            Boot();
            RunInstallation();
            std::string problems;
            std::vector<std::string> errors;
            for (const auto& m : console.messages())
                if (m.type == VellumEngine::LogType::Error) errors.push_back(m.text);
            const std::string reason = "the zip library libzip could not be opened: libzip-not-installed.so.4";
            if (console.Count("content installation stopped: cannot open the archive " + DataDir() + "lua.zip: " + reason) != 1)
                problems += "the installation did not stop naming the archive, the library and why\n";
            if (console.Count(reason) != 2 || errors.size() != 2) problems += "not one line of the library's and one of the installation's\n";
            if (console.Contains("damaged")) problems += "the archive was called damaged\n";
            if (!DataHas("lua.zip") || ReadData("lua.zip") != archive || DataHas("lua.zip.damaged"))
                problems += "the archive did not stay in place\n";
            if (ScriptsStarted()) problems += "the scripts started\n";
            if (problems.empty()) std::_Exit(0);
            for (const std::string& e : errors) problems += "  error: " + e + "\n";
            std::fputs(problems.c_str(), stderr);
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

// On the desktop the archive in the data folder is the packaged one itself, the only copy:
// it stays where it is.
TEST_F(InstallFixture, OnTheDesktopADamagedScriptArchiveStaysInPlace) {
    UsePlatform(InstallPlatform::Desktop);
    const std::string payload(10000, 'z');
    ContentZip("lua.zip", {{"gamelua/GameScene.lua", "return 1\n"}, {"res/payload.bin", payload}}, /*stored=*/true);
    std::string damaged = ReadData("lua.zip");
    damaged[damaged.find(payload) + 5000] = 'Y';
    Content("lua.zip", damaged);
    for (int boot = 0; boot < 2; ++boot) {
        ConsoleCapture console;
        boot == 0 ? Boot() : Reboot();
        RunInstallation();
        EXPECT_EQ(console.Count("content installation stopped: "), 1);
        EXPECT_EQ(ReadData("lua.zip"), damaged);
        EXPECT_FALSE(DataHas("lua.zip.damaged"));
        EXPECT_FALSE(ScriptsStarted());
    }
}

}  // namespace
