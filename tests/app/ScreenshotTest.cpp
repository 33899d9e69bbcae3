// The player's --screenshot: the last frame's screen as a PNG, and what happens where no
// GL context can be made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "engine/Bytes.h"
#include "engine/render/Texture2D.h"
#include "support/TempDir.h"
#include "support/PlayerRun.h"

using QuillTest::ReadFile;
using QuillTest::TempDir;
using QuillTest::WriteFile;
using VellumEngine::Color;
using VellumEngine::Texture2D;

namespace {
using QuillTest::PlayerRun;

PlayerRun Player(const std::string& environment, const std::string& arguments) {
    return QuillTest::RunCommand(environment + " " + QB_PLAYER_PATH + " " + arguments);
}

// A game whose camera clears the screen to a known colour, with the loading canvas hidden.
void WriteGame(const TempDir& dir) {
    WriteFile(dir / "game/ShippedContent/gamelua/Game.lua", R"(
function Start(root)
    VellumEngine.GameObject.Find("loadingCanvas"):SetActive(false)
    local cam = VellumEngine.GameObject.New("Cam"):AddComponent(VellumEngine.Camera)
    cam.clearFlags = VellumEngine.CameraClearFlags.SolidColor
    cam.backgroundColor = Color.New(0, 0.5, 1, 1)
    cam.rect = Rect.New(0.5, 0, 0.5, 1)
    print("supports render textures: " .. tostring(VellumEngine.SystemInfo.supportsRenderTextures))
end
)");
}
}  // namespace

TEST(ScreenshotTest, TheLastFramesScreenIsWrittenAsAPNG) {
#ifdef QB_UNDER_EMULATOR
    GTEST_SKIP() << "no GL driver under the emulator: the screenshot needs Mesa's llvmpipe";
#endif
    TempDir dir;
    WriteGame(dir);
    std::string shot = dir / "shot.png";
    PlayerRun run = Player("", "--data " + (dir / "game") + " --persistent " + (dir / "p") +
                             " --frames 8 --fixed-dt 0.05 --screen 320x180 --screenshot " + shot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("supports render textures: true"), std::string::npos) << run.output;
    std::string png = ReadFile(shot);
    Texture2D picture(1, 1);
    ASSERT_TRUE(picture.LoadImage(VellumEngine::Bytes(png.begin(), png.end())));
    ASSERT_EQ(picture.width(), 320);
    ASSERT_EQ(picture.height(), 180);
    Color left = picture.GetPixel(10, 90), right = picture.GetPixel(300, 90);
    EXPECT_EQ(left, (Color{0, 0, 0, 1}));  // outside the camera's half
    EXPECT_NEAR(right.g, 0.5f, 0.01f);
    EXPECT_NEAR(right.b, 1.0f, 0.01f);
    EXPECT_EQ(right.a, 1.0f);  // written opaque
}

TEST(ScreenshotTest, WithoutAGraphicsDriverThePlayerSaysSoOnceAndRunsOn) {
    TempDir dir;
    WriteGame(dir);
    std::string shot = dir / "shot.png";
    // Mesa finds no driver in an empty folder: no context can be made.
    PlayerRun run = Player("LIBGL_DRIVERS_PATH=" + (dir / "none") + " EGL_LOG_LEVEL=fatal",
                     "--data " + (dir / "game") + " --persistent " + (dir / "p") + " --frames 8 --fixed-dt 0.05 --screenshot " + shot);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    size_t first = run.output.find("[warning] Rendering is off: ");
    ASSERT_NE(first, std::string::npos) << run.output;
    // The prefix found above is 28 characters long, so searching from first + 30 skips that line
    // and would find only a second warning.
    EXPECT_EQ(run.output.find("Rendering is off", first + 30), std::string::npos);
    EXPECT_NE(run.output.find("supports render textures: false"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("quillbase: no screenshot: rendering is off"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(shot));
}
