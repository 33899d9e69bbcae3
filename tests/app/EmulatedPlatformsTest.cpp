// The player on the emulated platform classes (ios, editor, macos-editor, console, and the
// desktop beside them): the paths as scripts see them, the first-run installation or its
// absence, the log folder, the loading picture's address, and the demo game's start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "app/PlayerOptions.h"
#include "app/PlayerPlatform.h"
#include "boot/AppConst.h"
#include "boot/Util.h"
#include "engine/platform/Platform.h"
#include "engine/url/UrlLoad.h"
#include "install/ResourceList.h"
#include "support/TempDir.h"
#include "support/PlayerRun.h"

using namespace Quillbase;
using QuillTest::ReadFile;
using QuillTest::TempDir;
using QuillTest::WriteFile;
using VellumEngine::Platform;
using VellumEngine::RuntimePlatform;
namespace fs = std::filesystem;

namespace {

const std::string kDemo = std::string(QB_SOURCE_DIR) + "/content";
constexpr const char* kUnpacking = "正在解包文件:>";

using QuillTest::Count;
using QuillTest::PlayerRun;

PlayerRun RunPlayer(const std::string& arguments) { return QuillTest::RunCommand(std::string(QB_PLAYER_PATH) + " " + arguments); }

// The values of the script's "path NAME=VALUE" lines.
std::map<std::string, std::string> PathLines(const std::string& output) {
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find("path ");
        size_t eq = line.find('=', at);
        if (at == std::string::npos || eq == std::string::npos) continue;
        values[line.substr(at + 5, eq - at - 5)] = line.substr(eq + 1);
    }
    return values;
}

std::string Today() {
    std::time_t now = std::time(nullptr);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", std::localtime(&now));
    return day;
}

// Every file below a folder with its contents, to see that a run left it as it was.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path().string());
    return files;
}

// A small game that prints the paths it sees and ends the run with exit code 7.
void WritePathGame(const std::string& shipped) {
    WriteFile(shipped + "/lua/first.lua", "return 'first'\n");
    WriteFile(shipped + "/files.txt", "lua/first.lua|0123abcd|15\n");
    WriteFile(shipped + "/gamelua/Game.lua", R"(
local Util, AppConst = Quillbase.Util, Quillbase.AppConst
function Start()
    print("path DataPath=" .. Util.DataPath)
    print("path AppContentPath=" .. Util.AppContentPath())
    print("path GetRelativePath=" .. Util.GetRelativePath())
    print("path FrameworkRoot=" .. AppConst.FrameworkRoot)
    print("path CheckRuntimeFile=" .. Util.CheckRuntimeFile())
    print("path platform=" .. tostring(VellumEngine.Application.platform))
    print("path first=" .. require("first"))
    Util.Log("the game started on its platform")
    VellumEngine.Application.Quit(7)
end
)");
    WriteFile(shipped + "/gamelua/GameScene.lua", "return {}\n");
    WriteFile(shipped + "/gamelua/GameConfig.lua", "return {}\n");
}

// One platform class: where its --data points, and what its paths are.
struct PlatformCase {
    std::string name;
    RuntimePlatform identity;
    // Below the test folder: the --data argument, and the packaged content folder in it.
    std::string data, content;
    bool installs;  // copies the content into a data folder of its own
    // Expected values from the test folder's path (T) and the persistent folder (P).
    std::function<std::string(const std::string& T, const std::string& P)> dataPath, relativePath, logFolder;
    std::string pictureScheme;  // put in front of the loading picture's path
};

std::vector<PlatformCase> Cases() {
    return {
        {"desktop", RuntimePlatform::WindowsPlayer, "game", "game/ShippedContent", false,
         [](auto& T, auto&) { return T + "/game/ShippedContent/"; },
         [](auto& T, auto&) { return "file://" + T + "/game/ShippedContent/"; },
         [](auto& T, auto&) { return T + "/game/RunResource/Log/"; }, ""},
        {"console", RuntimePlatform::GameConsole, "game", "game/ShippedContent", false,
         [](auto& T, auto&) { return T + "/game/ShippedContent/"; },
         [](auto& T, auto&) { return "file:///" + T + "/game/ShippedContent/"; },
         [](auto&, auto& P) { return P + "/Log/"; }, ""},
        {"ios", RuntimePlatform::IPhonePlayer, "game.app/Data", "game.app/Data/Raw", true,
         [](auto&, auto& P) { return P + "/1_0_0/"; },
         [](auto&, auto& P) { return "file:///" + P + "/1_0_0/"; },
         [](auto&, auto& P) { return P + "/Log/"; }, "file://"},
        {"editor", RuntimePlatform::WindowsEditor, "MyGame/Assets", "MyGame/Assets/ShippedContent", false,
         [](auto& T, auto&) { return T + "/MyGame/Assets/ShippedContent/"; },
         [](auto& T, auto&) { return "file://" + T + "/MyGame/Assets/ShippedContent/"; },
         [](auto&, auto& P) { return P + "/MyGame/RunResource/Log/"; }, ""},
        {"macos-editor", RuntimePlatform::OSXEditor, "MyGame/Assets", "MyGame/Assets/ShippedContent", true,
         [](auto& T, auto&) { return T + "/MyGame/1_0_0/"; },
         [](auto& T, auto&) { return "file://" + T + "/MyGame/Assets/ShippedContent/"; },
         [](auto&, auto& P) { return P + "/MyGame/RunResource/Log/"; }, ""},
    };
}

void PrintTo(const PlatformCase& c, std::ostream* out) { *out << c.name; }

class EmulatedPlatformsTest : public ::testing::TestWithParam<PlatformCase> {
protected:
    void TearDown() override {
        Platform::SetIdentity(RuntimePlatform::WindowsPlayer);
        Platform::SetWorkingDirectory("");
        Util::ResetCaches();
    }
    TempDir dir_;
};

TEST_P(EmulatedPlatformsTest, PathsInstallAndLogFolderAsScriptsSeeThem) {
    const PlatformCase& c = GetParam();
    const std::string T = dir_.str(), P = dir_ / "persistent";
    const std::string content = dir_ / c.content;
    WritePathGame(content);
    const std::string args =
        "--platform " + c.name + " --data " + dir_ / c.data + " --persistent " + P + " --fixed-dt 0.0333333 --frames 300";
    const auto shippedBefore = Snapshot(content);

    PlayerRun first = RunPlayer(args);
    ASSERT_EQ(first.exitCode, 7) << first.output;
    auto paths = PathLines(first.output);
    const std::string appData = dir_ / c.data;
    EXPECT_EQ(paths["DataPath"], c.dataPath(T, P)) << first.output;
    EXPECT_EQ(paths["AppContentPath"], content + "/");
    EXPECT_EQ(paths["GetRelativePath"], c.relativePath(T, P));
    EXPECT_EQ(paths["FrameworkRoot"], appData + "/Quillbase");
    // Outside the editor the check passes at once; in it, no generated bindings here.
    const bool editor = c.identity == RuntimePlatform::WindowsEditor || c.identity == RuntimePlatform::OSXEditor;
    EXPECT_EQ(paths["CheckRuntimeFile"], editor ? "-2" : "0");
    EXPECT_EQ(paths["platform"], std::to_string(int(c.identity)));
    EXPECT_EQ(paths["first"], "first");

    // The installation: the listed file and the entry scripts copied from the content, one
    // line each; or nothing copied anywhere.
    const std::string data = c.dataPath(T, P);
    if (c.installs) {
        for (const char* name : {"lua/first.lua", "gamelua/Game.lua", "gamelua/GameScene.lua", "gamelua/GameConfig.lua"}) {
            EXPECT_EQ(ReadFile(data + name), ReadFile(content + "/" + name)) << name;
            EXPECT_EQ(Count(first.output, kUnpacking + content + "/" + name + "\n"), 1) << name << "\n" << first.output;
        }
        EXPECT_EQ(ReadFile(data + "files.txt"), ReadFile(content + "/files.txt"));
    } else {
        EXPECT_EQ(Count(first.output, kUnpacking), 0) << first.output;
        EXPECT_FALSE(fs::exists(P + "/1_0_0"));
        EXPECT_FALSE(fs::exists(T + "/MyGame/1_0_0"));
    }
    EXPECT_EQ(Snapshot(content), shippedBefore);  // the packaged content stays as shipped

    // The log folder holds the day's first file with the game's line.
    const std::string logFolder = c.logFolder(T, P);
    const std::string logFile = logFolder + "log_" + Today() + "_1.log";
    EXPECT_NE(ReadFile(logFile).find("] the game started on its platform"), std::string::npos) << logFile;
    EXPECT_EQ(Count(first.output, "SAVE PATH" + logFolder), editor ? 1 : 0) << first.output;

    // No loading picture in this game: the address the boot tried shows its form.
    EXPECT_NE(first.output.find("No loading picture at " + c.pictureScheme + content + "/loading1.jpg"),
              std::string::npos)
        << first.output;

    PlayerRun second = RunPlayer(args);
    ASSERT_EQ(second.exitCode, 7) << second.output;
    EXPECT_EQ(Count(second.output, kUnpacking), 0) << second.output;
    EXPECT_EQ(PathLines(second.output), paths);

    // The URL base reaches the installed files, as the scripts would load them.
    PlayerOptions options;
    options.platform = c.name;
    options.data = appData;
    options.persistent = P;
    std::string error;
    ASSERT_TRUE(PlayerPlatform::SetUp(options, error)) << error;
    EXPECT_EQ(Platform::Identity(), c.identity);
    Util::ResetCaches();
    AppConst::Version = "1.0.0";
    EXPECT_EQ(Util::GetRelativePath(), c.relativePath(T, P));
    auto load = VellumEngine::UrlLoad::Start(Util::GetRelativePath() + "lua/first.lua");
    load->WaitUntilDone();
    EXPECT_EQ(load->error(), "");
    ASSERT_TRUE(load->bytes());
    EXPECT_EQ(std::string(load->bytes()->begin(), load->bytes()->end()), "return 'first'\n");
}

TEST_P(EmulatedPlatformsTest, TheDemoGameStartsFromItsContentFolder) {
    const PlatformCase& c = GetParam();
    const std::string P = dir_ / "persistent";
    PlayerRun run = RunPlayer("--platform " + c.name + " --data " + kDemo + " --persistent " + P +
                              " --fixed-dt 0.0333333 --frames 90");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Quillbase demo: Quillbase version 1.0.0"), std::string::npos) << run.output;
    EXPECT_EQ(Count(run.output, "No loading picture"), 0) << run.output;  // the loading picture came

    // Where the player put the bundle or project it made of the content folder.
    std::string appData = kDemo;
    if (c.name == "ios") appData = PlayerPlatform::BundleFor(kDemo, P);
    if (c.name == "editor" || c.name == "macos-editor") appData = PlayerPlatform::ProjectFor(kDemo, P) + "/Assets";
    const std::string project = fs::path(appData).parent_path().string();
    std::string data = appData + "/ShippedContent/";
    if (c.name == "ios") data = P + "/1_0_0/";
    if (c.name == "macos-editor") data = project + "/1_0_0/";
    EXPECT_NE(run.output.find("  data folder      " + data + "\n"), std::string::npos) << run.output;
    const int listed = int(ResourceList::Names(ReadFile(kDemo + "/ShippedContent/files.txt")).size());
    EXPECT_EQ(Count(run.output, kUnpacking), c.installs ? listed : 0);
    if (c.installs) {
        EXPECT_EQ(ReadFile(data + "gamelua/Game.lua"), ReadFile(kDemo + "/ShippedContent/gamelua/Game.lua"));
    }
    if (c.name == "editor" || c.name == "macos-editor") {
        EXPECT_TRUE(fs::is_symlink(appData));
        const std::string logs = P + "/" + fs::path(project).filename().string() + "/RunResource/Log/";
        EXPECT_NE(run.output.find("SAVE PATH" + logs), std::string::npos) << run.output;
        EXPECT_TRUE(fs::exists(logs + "log_" + Today() + "_1.log")) << logs;
    }
}

INSTANTIATE_TEST_SUITE_P(Platforms, EmulatedPlatformsTest, ::testing::ValuesIn(Cases()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
});

class EditorProjectTest : public ::testing::Test {
protected:
    TempDir dir_;
};

// In the editor the development folders under FrameworkRoot come before the installed
// scripts, and CheckRuntimeFile tells the three states of a project apart.
TEST_F(EditorProjectTest, FrameworkScriptsAndTheRuntimeCheck) {
    const std::string assets = dir_ / "Proj/Assets";
    WritePathGame(assets + "/ShippedContent");
    WriteFile(assets + "/ShippedContent/gamelua/Shadowed.lua", "return 'installed copy'\n");
    WriteFile(assets + "/Quillbase/Lua/Shadowed.lua", "return 'framework copy'\n");
    WriteFile(assets + "/Quillbase/QuillLua/Lua/BindingDev.lua", "return 'binding folder'\n");
    WriteFile(assets + "/ShippedContent/gamelua/Game.lua", R"(
local Util = Quillbase.Util
function Start()
    print("path shadowed=" .. require("Shadowed"))
    print("path binding=" .. require("BindingDev"))
    print("path check=" .. Util.CheckRuntimeFile())
    local list = Util.DataPath .. "files.txt"
    assert(os.rename(list, list .. ".away"))
    print("path checkWithoutList=" .. Util.CheckRuntimeFile())
    assert(os.rename(list .. ".away", list))
    local here = io.open("Assets/ShippedContent/files.txt")  -- the working directory is the project
    print("path fromProjectFolder=" .. tostring(here ~= nil))
    if here then here:close() end
    VellumEngine.Application.Quit(7)
end
)");
    const std::string args = "--platform editor --data " + assets + " --persistent " + dir_ / "p" + " --frames 30";
    PlayerRun run = RunPlayer(args);
    ASSERT_EQ(run.exitCode, 7) << run.output;
    auto paths = PathLines(run.output);
    EXPECT_EQ(paths["shadowed"], "framework copy");
    EXPECT_EQ(paths["binding"], "binding folder");
    EXPECT_EQ(paths["check"], "-2");  // no generated bindings yet
    EXPECT_EQ(paths["checkWithoutList"], "-1");
    EXPECT_EQ(paths["fromProjectFolder"], "true");

    WriteFile(assets + "/Quillbase/QuillLua/Generated/Classes.lua", "return {}\n");
    run = RunPlayer(args);
    ASSERT_EQ(run.exitCode, 7) << run.output;
    paths = PathLines(run.output);
    EXPECT_EQ(paths["check"], "0");
    EXPECT_EQ(paths["checkWithoutList"], "-1");
}

// What each platform refuses as --data, with the reason, and the player's exit code 2.
TEST(EmulatedPlatformSetUpTest, RefusesFoldersOfTheWrongForm) {
    TempDir dir;
    WriteFile(dir / "empty/readme.txt", "nothing shipped here\n");
    struct Refusal {
        std::string platform, data, reason;
    };
    const std::vector<Refusal> refusals = {
        {"ios", dir / "empty", "is neither a bundle's data folder holding Raw/ nor a folder holding ShippedContent/"},
        {"ios", dir / "missing", "is neither a bundle's data folder"},
        {"editor", dir / "empty", "is neither a project's Assets folder nor a folder holding ShippedContent/"},
        {"macos-editor", dir / "empty", "is neither a project's Assets folder"},
        {"console", dir / "empty", "holds no ShippedContent/ folder"},
    };
    for (const Refusal& r : refusals) {
        PlayerRun run = RunPlayer("--platform " + r.platform + " --data " + r.data + " --persistent " + dir / "p" + " --frames 1");
        EXPECT_EQ(run.exitCode, 2) << r.platform << " " << r.data;
        EXPECT_NE(run.output.find(r.data + " " + r.reason), std::string::npos) << run.output;
    }
    PlayerRun unknown = RunPlayer("--platform psp --frames 1");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.output.find("unknown platform 'psp' (desktop, android, ios, editor, macos-editor or console)"),
              std::string::npos)
        << unknown.output;
    // Something in the way of the link the player keeps: said, not overwritten.
    WriteFile(dir / "game/ShippedContent/files.txt", "\n");
    const std::string bundle = PlayerPlatform::BundleFor(dir / "game", dir / "p");
    WriteFile(bundle + "/Raw", "a file where the link goes\n");
    PlayerRun blocked = RunPlayer("--platform ios --data " + dir / "game" + " --persistent " + dir / "p" + " --frames 1");
    EXPECT_EQ(blocked.exitCode, 2);
    EXPECT_NE(blocked.output.find(bundle + "/Raw is in the way"), std::string::npos) << blocked.output;
    EXPECT_EQ(ReadFile(bundle + "/Raw"), "a file where the link goes\n");
}

TEST(EmulatedPlatformSetUpTest, TheUsageNamesEveryPlatform) {
    PlayerRun help = RunPlayer("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* name : {"android", "ios", "editor", "macos-editor", "console", "Raw/", "Assets"})
        EXPECT_NE(help.output.find(name), std::string::npos) << name;
}

}  // namespace
