// The player on the emulated Android platform: its set-up, first and second runs of the
// demo, a package given as such, and a run killed in the middle of a long installation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app/PlayerOptions.h"
#include "app/PlayerPlatform.h"
#include "boot/AppConst.h"
#include "boot/Util.h"
#include "engine/Engine.h"
#include "engine/platform/Platform.h"
#include "engine/url/UrlLoad.h"
#include "install/StagedFile.h"
#include "install/ResourceList.h"
#include "support/TempDir.h"
#include "support/PlayerRun.h"

using namespace Quillbase;
using QuillTest::ReadFile;
using QuillTest::TempDir;
using QuillTest::WriteFile;
namespace fs = std::filesystem;

// Handed to posix_spawn below, so that the spawned player gets the environment of the test.
extern char** environ;

namespace {

const std::string kDemo = std::string(QB_SOURCE_DIR) + "/content";

using QuillTest::Count;
using QuillTest::PlayerRun;

PlayerRun RunPlayer(const std::string& arguments) { return QuillTest::RunCommand(std::string(QB_PLAYER_PATH) + " " + arguments); }

class AndroidPlayerTest : public ::testing::Test {
protected:
    // The platform identity and the paths cached in Util belong to the whole process, so without
    // this a test that set up Android would affect the tests after it.
    void TearDown() override {
        VellumEngine::Platform::SetIdentity(VellumEngine::RuntimePlatform::WindowsPlayer);
        Util::ResetCaches();
    }
    TempDir dir_;
};

TEST_F(AndroidPlayerTest, TheDemoInstallsIntoTheVersionFolderAndTheSecondRunStartsAtOnce) {
    const std::string persistent = dir_ / "persistent";
    // 90 frames of 0.0333333 s give about 3 s of game time, in which the installation and the
    // start of the demo have to fit.
    const std::string args = "--platform android --data " + kDemo + " --persistent " + persistent + " --fixed-dt 0.0333333 --frames 90";
    const std::string package = PlayerPlatform::PackageFor(kDemo, persistent);

    PlayerRun first = RunPlayer(args);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("Quillbase demo: Quillbase version 1.0.0"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("content          jar:file://" + package + "!/assets/"), std::string::npos);
    EXPECT_NE(first.output.find("Application.streamingAssetsPath:jar:file://" + package + "!/assets\n"), std::string::npos);
    EXPECT_NE(first.output.find("data folder      " + persistent + "/1_0_0/"), std::string::npos);
    const std::string shipped = kDemo + "/ShippedContent/";
    std::vector<std::string> names = ResourceList::Names(ReadFile(shipped + "files.txt"));
    // Guards the loop below, which would pass without checking anything if the list came out
    // empty.
    ASSERT_GT(names.size(), 3u);
    for (const std::string& name : names) {
        EXPECT_EQ(ReadFile(persistent + "/1_0_0/" + name), ReadFile(shipped + name)) << name;
        // The newline at the end keeps a name from also matching a longer one that begins with it.
        // A count of exactly one shows that the file was unpacked and not unpacked twice.
        EXPECT_EQ(Count(first.output, "正在解包文件:>jar:file://" + package + "!/assets/" + name + "\n"), 1) << name;
    }
    EXPECT_EQ(ReadFile(persistent + "/1_0_0/files.txt"), ReadFile(shipped + "files.txt"));

    PlayerRun second = RunPlayer(args);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    // The list installed by the first run marks the installation as complete, so this run must not
    // unpack a single file.
    EXPECT_EQ(Count(second.output, "正在解包文件"), 0);
    EXPECT_NE(second.output.find("Quillbase demo:"), std::string::npos);
    // Nothing was written into the source tree.
    for (const auto& entry : fs::recursive_directory_iterator(kDemo))
        EXPECT_NE(entry.path().extension(), ".apk") << entry.path();
}

// Calls SetUp inside the test process, so that the resulting platform paths can be read back
// directly; only the last check starts the player itself.
TEST_F(AndroidPlayerTest, PlatformSetUpForAPackedFolderAndForAPackage) {
    PlayerOptions options;
    options.platform = "android";
    options.data = kDemo;
    options.persistent = dir_ / "persistent";
    std::string error;
    ASSERT_TRUE(PlayerPlatform::SetUp(options, error)) << error;
    const std::string package = PlayerPlatform::PackageFor(kDemo, options.persistent);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. What follows "content-" in the name is left open.
    EXPECT_EQ(package.rfind(dir_ / "persistent/packages/content-", 0), 0u) << package;
    EXPECT_EQ(VellumEngine::Platform::Identity(), VellumEngine::RuntimePlatform::Android);
    EXPECT_EQ(VellumEngine::Platform::DataPath(), package);
    EXPECT_EQ(VellumEngine::Platform::PersistentDataPath(), options.persistent);
    // Paths cached before SetUp would hide the new ones. The version is set before DataPath is
    // asked for because it becomes the folder name, 1.0.0 turning into 1_0_0.
    Util::ResetCaches();
    AppConst::Version = "1.0.0";
    EXPECT_EQ(Util::AppContentPath(), "jar:file://" + package + "!/assets/");
    EXPECT_EQ(Util::DataPath(), options.persistent + "/1_0_0/");

    // The boot's first picture comes out of the package.
    const std::string picture = VellumEngine::Platform::StreamingAssetsPath() + "/loading1.jpg";
    EXPECT_EQ(picture, "jar:file://" + package + "!/assets/loading1.jpg");
    auto load = VellumEngine::UrlLoad::Start(picture);
    // The error and the bytes are looked at only once the load has finished.
    load->WaitUntilDone();
    EXPECT_EQ(load->error(), "");
    const auto bytes = load->bytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), ReadFile(kDemo + "/ShippedContent/loading1.jpg"));

    // A package given as such is used where it lies.
    options.data = package;
    // A fresh folder, so that a "packages" folder inside it could only come from the SetUp call
    // that follows.
    options.persistent = dir_ / "other";
    ASSERT_TRUE(PlayerPlatform::SetUp(options, error)) << error;
    EXPECT_EQ(VellumEngine::Platform::DataPath(), package);
    EXPECT_FALSE(fs::exists(dir_ / "other/packages"));

    // Neither a package nor a content folder.
    for (const std::string& bad : {dir_ / "nothing-here", dir_.str()}) {
        options.data = bad;
        EXPECT_FALSE(PlayerPlatform::SetUp(options, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    PlayerRun run = RunPlayer("--platform android --data " + dir_ / "nothing-here" + " --frames 1");
    // A missing data folder ends the player with 2, the same code as a bad option.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("nothing-here: no such package or folder"), std::string::npos) << run.output;
}

// A small game whose main script ends the run: the exit code shows that it started.
void WriteQuittingGame(const std::string& shipped, const std::string& extraList = "") {
    WriteFile(shipped + "/lua/first.lua", "-- first\n");
    // The extra entries are appended as they stand, so each has to bring its own newline.
    WriteFile(shipped + "/files.txt", "lua/first.lua\n" + extraList);
    // The 7 cannot be confused with the 0 of a run that used up its frames or the 2 of a failed
    // start.
    WriteFile(shipped + "/gamelua/Game.lua", "function Start() print('the game started') VellumEngine.Application.Quit(7) end\n");
    WriteFile(shipped + "/gamelua/GameScene.lua", "return {}\n");
    WriteFile(shipped + "/gamelua/GameConfig.lua", "return {}\n");
}

// The archive comes from the zip tool and not from the player's own packing, so this covers
// packages built elsewhere. The tool has to be installed on the machine that runs the test.
TEST_F(AndroidPlayerTest, APackageMadeWithDebiansZipRuns) {
    WriteQuittingGame(dir_ / "stage/assets");
    // Changing into the folder first makes the entry names start with "assets/", the prefix under
    // which the player looks for its content.
    ASSERT_EQ(std::system(("cd " + dir_ / "stage" + " && zip -q -r ../game.apk assets").c_str()), 0);
    // The game quits by itself; the 300 frames only limit a run in which it does not.
    PlayerRun run = RunPlayer("--platform android --data " + dir_ / "game.apk" + " --persistent " + dir_ / "p" +
                        " --fixed-dt 0.0333333 --frames 300");
    EXPECT_EQ(run.exitCode, 7) << run.output;
    EXPECT_EQ(Count(run.output, "the game started"), 1);
    EXPECT_EQ(ReadFile(dir_ / "p/1_0_0/lua/first.lua"), "-- first\n");
}

// The contents of the i-th small file of the long installation.
std::string SmallFile(int i) {
    // Length and letters depend on the number, so both a cut-off file and a mix-up of two
    // neighbours show up. For i = 250 the text is padded to 100 + 50 = 150 characters, and the
    // closing "end" lines bring it to 155.
    std::string text = "file " + std::to_string(i) + "\n";
    while (text.size() < size_t(100 + i % 200)) text += char('a' + (i + text.size()) % 26);
    return text + "\nend\n";
}

TEST_F(AndroidPlayerTest, ARunKilledInTheMiddleOfTheInstallationIsCompletedByTheNext) {
    // Enough files that the installation is still going on when a third of them, 1000, have
    // arrived and the kill follows.
    constexpr int kFiles = 3000;
    const std::string shipped = dir_ / "game/ShippedContent";
    std::string list;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "lua/res/f%04d.txt", i);
        // An entry is the name, a bar and a number, such as "lua/res/f0007.txt|7".
        list += std::string(name) + "|" + std::to_string(i) + "\n";
        WriteFile(shipped + "/" + name, SmallFile(i));
    }
    WriteQuittingGame(shipped, list);
    const std::string persistent = dir_ / "persistent";
    const std::string installed = persistent + "/1_0_0/lua/res";
    // Counts the files that already carry their final .txt name. The error code replaces
    // exceptions, because the folder does not exist at first and changes while it is being read;
    // before it exists the count is 0.
    auto finalNamesInstalled = [&] {
        int n = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(installed, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            n += it->path().extension() == ".txt";
        return n;
    };

    // First run: killed once a third of the files are in.
    const std::string player = QB_PLAYER_PATH;
    // Spawned directly instead of through RunPlayer, which waits for the end of the run and gives
    // no process id to kill.
    std::vector<std::string> args = {player, "--platform", "android", "--data", dir_ / "game", "--persistent", persistent,
                                     "--fixed-dt", "0.0333333", "--frames", "100000"};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must stay unchanged until the spawn is
    // done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added: output must already go to the log when error
    // output is made a copy of it.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_ / "first.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, player.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Ends the wait if the installation stalls; the check of the count after the kill then fails
    // instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finalNamesInstalled() < kFiles / 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // SIGKILL cannot be caught, so the player gets no chance to finish a file or tidy up.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A player that had already exited before the signal came reports a normal exit, and then
    // nothing was interrupted.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the first run ended by itself:\n" << ReadFile(dir_ / "first.log");

    // Counted anew, as more files may have arrived between the last poll and the kill.
    const int before = finalNamesInstalled();
    ASSERT_GE(before, kFiles / 3);
    ASSERT_LT(before, kFiles) << "killed too late to test anything";
    EXPECT_FALSE(fs::exists(persistent + "/1_0_0/files.txt"));  // so the next run installs the resources again
    // Whatever is there under its own name is whole.
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%04d.txt", i);
        // Files that are absent are fine at this point; only a partial one under its final name
        // would be an error.
        if (fs::exists(installed + name)) {
            ASSERT_EQ(ReadFile(installed + name), SmallFile(i)) << name;
        }
    }

    PlayerRun second = RunPlayer("--platform android --data " + dir_ / "game" + " --persistent " + persistent +
                           " --fixed-dt 0.0333333 --frames 100000");
    // Reaching exit code 7 means the installation was completed and the main script ran. The
    // message is cut to 2000 characters because the log can have a line for each of the thousands
    // of files.
    ASSERT_EQ(second.exitCode, 7) << second.output.substr(0, 2000);
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%04d.txt", i);
        ASSERT_EQ(ReadFile(installed + name), SmallFile(i)) << name;
    }
    EXPECT_EQ(ReadFile(persistent + "/1_0_0/files.txt"), ReadFile(shipped + "/files.txt"));
    EXPECT_EQ(finalNamesInstalled(), kFiles);
    const std::string suffix = StagedFile::TemporaryNameOf("");
    for (const auto& entry : fs::recursive_directory_iterator(persistent + "/1_0_0")) {
        const std::string path = entry.path().string();
        // Tests whether the path ends in the suffix of temporary files, which must all be gone,
        // including any that the killed run left half written. The size is compared first because
        // the subtraction would wrap around for a path shorter than the suffix.
        EXPECT_FALSE(path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) << path;
    }
}

}  // namespace
