// The game in a window under Xvfb: what the window shows, resizing, the close button,
// pausing on hide, keys, no display, and a display that goes away.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "engine/Bytes.h"
#include "engine/render/Texture2D.h"
#include "window/WindowFixture.h"

using QuillTest::PlayerProcess;
using QuillTest::ReadFile;
using QuillTest::WindowFixture;
using VellumEngine::Color;

namespace {
// A still scene after its first frames: a cube before a blue background, and an orange
// corner drawn by a second camera. Prints "scene still" once nothing changes any more.
const char* kScene = R"(
local E = VellumEngine
local cube
function Start()
    E.GameObject.Find("loadingCanvas"):SetActive(false)
    local camGo = E.GameObject.New("Cam")
    camGo.tag = "MainCamera"
    local cam = camGo:AddComponent(E.Camera)
    cam.clearFlags = E.CameraClearFlags.SolidColor
    cam.backgroundColor = Color.New(0.1, 0.2, 0.4, 1)
    camGo.transform.position = Vector3.New(0, 0, -4)
    cube = E.GameObject.CreatePrimitive(E.PrimitiveType.Cube)
    local side = E.GameObject.New("Side"):AddComponent(E.Camera)
    side.clearFlags = E.CameraClearFlags.SolidColor
    side.backgroundColor = Color.New(1, 0.5, 0, 1)
    side.rect = Rect.New(0.75, 0, 0.25, 0.5)
    side.depth = 1
    side.cullingMask = 0
end
function gameTick()
    local n = E.Time.frameCount
    if n <= 10 then cube.transform.localEulerAngles = Vector3.New(3 * n, 4.5 * n, 0) end
    if n == 12 then print("scene still") end
end
)";

// Rounds a channel from the 0 to 1 range to the nearest 8-bit level: 0.5 gives 127.5 + 0.5 = 128.
// There is no clamping.
int Channel(float v) { return int(v * 255.0f + 0.5f); }

// Pixels that differ by more than the tolerance in any channel.
int DifferingPixels(const std::vector<Color>& shown, const VellumEngine::Texture2D& expected, int tolerance) {
    // The size comes from the expected image alone, so the caller must first make sure that the
    // shown pixels have the same width and height. A pixel counts once however many channels
    // differ, and alpha is not compared.
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            Color a = shown[size_t(y) * size_t(expected.width()) + size_t(x)], b = expected.GetPixel(x, y);
            if (std::abs(Channel(a.r) - Channel(b.r)) > tolerance || std::abs(Channel(a.g) - Channel(b.g)) > tolerance ||
                std::abs(Channel(a.b) - Channel(b.b)) > tolerance)
                ++differing;
        }
    return differing;
}

// Rows lie one after another from the bottom, so with a width of 320 the pixel (10, 170) is entry
// 170 * 320 + 10 = 54410. Coordinates are not range-checked.
Color PixelAt(const std::vector<Color>& pixels, int width, int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
}  // namespace

// The two runs can be compared without stopping the window at an exact frame: the cube's angles
// depend on the frame number and stay at (30, 45, 0) from frame 10 on, so frame 12 looks like any
// later one.
TEST_F(WindowFixture, TheWindowShowsTheFramesOfTheHeadlessRunWithItsTitle) {
    WriteGame(kScene);
    // The same game headless, its 12th frame written out.
    PlayerProcess headless;
    std::string shot = dir_ / "headless.png";
    // Removing DISPLAY keeps this run off any X server, so the reference picture owes nothing to
    // the window path under test.
    headless.Start(PlayerArguments("--screen 320x180 --fixed-dt 0.05 --frames 12 --screenshot " + shot), {"DISPLAY="});
    ASSERT_EQ(headless.WaitForExit(), 0) << headless.output();
    std::string png = ReadFile(shot);
    VellumEngine::Texture2D expected(1, 1);
    ASSERT_TRUE(expected.LoadImage(VellumEngine::Bytes(png.begin(), png.end())));

    StartWindowed("--screen 320x180 --fixed-dt 0.05");
    ASSERT_TRUE(player_.WaitForOutput("scene still")) << player_.output();
    unsigned long window = FindWindow();
    ASSERT_NE(window, 0u) << player_.output();
    // The script prints its line during frame 12, before that frame need have reached the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few more frames shown
    int w = 0, h = 0;
    auto shown = WindowPixels(window, w, h);
    // The size is asserted before the comparison, which indexes the shown pixels by the expected
    // image's width.
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 180);
    EXPECT_EQ(DifferingPixels(shown, expected, 3), 0);
    // Not a blank window that happens to match: the scene's three parts are there.
    EXPECT_NEAR(PixelAt(shown, w, 10, 170).b, 0.4f, 0.02f);     // background
    // The second camera covers x from 0.75 * 320 = 240 and y below 0.5 * 180 = 90, so (300, 20) is
    // well inside it. The blue background has a green of 0.2 and would fail.
    EXPECT_NEAR(PixelAt(shown, w, 300, 20).g, 0.5f, 0.02f);     // the orange corner
    // The background's red is 0.1, so a value above 0.5 at the screen's centre must come from
    // something drawn over it.
    EXPECT_GT(PixelAt(shown, w, 160, 90).r, 0.5f);              // the cube
    std::string title;
    {
        // The title is read back from the X server by a separate xdotool process. If that fails
        // the title stays empty and the comparison below fails; fgets keeps the line's end, hence
        // the newline in the expected text.
        FILE* pipe = popen(("DISPLAY=" + display_.name() + " xdotool getwindowname " + std::to_string(window)).c_str(), "r");
        char line[128] = {};
        if (pipe && fgets(line, sizeof line, pipe)) title = line;
        if (pipe) pclose(pipe);
    }
    EXPECT_EQ(title, "Quillbase 1.0.0\n");  // the game's name and the version the installer learnt
    ASSERT_TRUE(SendCloseRequest(window));
    EXPECT_EQ(player_.WaitForExit(), 0) << player_.output();
}

TEST_F(WindowFixture, AScriptNamesTheGameInTheWindowsTitle) {
    WriteGame(R"(
function Start()
    coroutine.start(function()
        coroutine.step(20)
        VellumEngine.Application.productName = "Quillbase Gem Quest"
        print("named")
    end)
end
function gameTick() end
)");
    StartWindowed("--screen 320x180 --fixed-dt 0.05");
    unsigned long window = FindWindow();
    ASSERT_NE(window, 0u) << player_.output();
    ASSERT_TRUE(player_.WaitForOutput("named")) << player_.output();
    std::string title;
    for (int tries = 0; tries < 50 && title != "Quillbase Gem Quest 1.0.0\n"; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FILE* pipe = popen(("DISPLAY=" + display_.name() + " xdotool getwindowname " + std::to_string(window)).c_str(), "r");
        char line[128] = {};
        title.clear();
        if (pipe && fgets(line, sizeof line, pipe)) title = line;
        if (pipe) pclose(pipe);
    }
    EXPECT_EQ(title, "Quillbase Gem Quest 1.0.0\n");  // the new name with the version
    ASSERT_TRUE(SendCloseRequest(window));
    EXPECT_EQ(player_.WaitForExit(), 0) << player_.output();
}

TEST_F(WindowFixture, ResizingTheWindowResizesTheScreenAndWhatFollowsIt) {
    WriteGame(R"(
local E = VellumEngine
local w, h
function Start()
    E.GameObject.Find("loadingCanvas"):SetActive(false)
    local cam = E.GameObject.New("Cam"):AddComponent(E.Camera)
    cam.clearFlags = E.CameraClearFlags.SolidColor
    cam.backgroundColor = Color.New(0, 1, 0, 1)
    cam.rect = Rect.New(0.5, 0, 0.5, 1)
end
function gameTick()
    if E.Screen.width ~= w or E.Screen.height ~= h then
        w, h = E.Screen.width, E.Screen.height
        print(string.format("screen %dx%d", w, h))
    end
    if E.Input.GetKeyDown(E.KeyCode.R) then E.Screen.SetResolution(480, 270) end
end
)");
    StartWindowed("--screen 320x180");
    // The script prints the size when it differs from the last one seen, so the first tick reports
    // the starting size and each later line stands for a real change.
    ASSERT_TRUE(player_.WaitForOutput("screen 320x180")) << player_.output();
    unsigned long window = FindWindow();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(Xdotool("windowsize " + std::to_string(window) + " 400 240"), 0);
    ASSERT_TRUE(player_.WaitForOutput("screen 400x240")) << player_.output();
    // The new size is printed from the tick, so the picture drawn at that size needs a moment to
    // reach the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int w = 0, h = 0;
    auto shown = WindowPixels(window, w, h);
    ASSERT_EQ(w, 400);
    ASSERT_EQ(h, 240);
    // The camera's right half of the new width: the screen buffer followed the window.
    EXPECT_LT(PixelAt(shown, w, 190, 120).g, 0.1f);
    // The camera's left edge is at 0.5 * 400 = 200, between the two probes at 190 and 210. An edge
    // left at the old width's 160 would make the first probe green.
    EXPECT_GT(PixelAt(shown, w, 210, 120).g, 0.9f);
    // The last column of the top row lies outside the old 320 x 180 area, so it is green only if
    // the picture fills the new size.
    EXPECT_GT(PixelAt(shown, w, 399, 239).g, 0.9f);
    // The other way round: a script's Screen.SetResolution resizes the window.
    ASSERT_EQ(Xdotool("key --window " + std::to_string(window) + " r"), 0);
    ASSERT_TRUE(player_.WaitForOutput("screen 480x270")) << player_.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shown = WindowPixels(window, w, h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 270);
    // The search starts at the 480x270 line because an earlier 400x240 line is expected from the
    // first resize. A window that fell back to its old size would make the script print 400x240
    // again after that point.
    EXPECT_EQ(player_.output().find("screen 400x240", player_.output().find("screen 480x270")), std::string::npos)
        << "the window's resize does not bounce back\n" << player_.output();
    ASSERT_TRUE(SendCloseRequest(window));
    EXPECT_EQ(player_.WaitForExit(), 0) << player_.output();
}

TEST_F(WindowFixture, HidingTheWindowPausesTheGameAndShowingItResumes) {
    WriteGame(R"(
local E = VellumEngine
function Start()
    GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostAppPauseCallBack(function(paused)
        print("pause callback " .. tostring(paused) .. ", isPaused " .. tostring(E.Application.isPaused))
    end)
    print("game ready")
end
)");
    StartWindowed("--screen 320x180");
    ASSERT_TRUE(player_.WaitForOutput("game ready")) << player_.output();
    unsigned long window = FindWindow();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(Xdotool("windowunmap " + std::to_string(window)), 0);
    // One line carries both the callback's argument and Application.isPaused, so the wait also
    // proves that the property has already changed when the callback runs.
    ASSERT_TRUE(player_.WaitForOutput("pause callback true, isPaused true")) << player_.output();
    // Checked before the window is mapped again, since from then on a resume line is expected.
    EXPECT_EQ(player_.output().find("pause callback false"), std::string::npos);
    ASSERT_EQ(Xdotool("windowmap " + std::to_string(window)), 0);
    ASSERT_TRUE(player_.WaitForOutput("pause callback false, isPaused false")) << player_.output();
    ASSERT_TRUE(SendCloseRequest(window));
    EXPECT_EQ(player_.WaitForExit(), 0) << player_.output();
}

TEST_F(WindowFixture, KeysTypedInTheWindowAreInputKeys) {
    WriteGame(R"(
local E = VellumEngine
local K = E.KeyCode
local watched = { Tab = K.Tab, BackQuote = K.BackQuote, A = K.A, Z = K.Z, Alpha5 = K.Alpha5, Return = K.Return }
function Start() print("game ready") end
function gameTick()
    for name, key in pairs(watched) do
        if E.Input.GetKeyDown(key) then print("down " .. name) end
        if E.Input.GetKeyUp(key) then print("up " .. name .. " held " .. tostring(E.Input.GetKey(key))) end
    end
    if E.Input.GetKeyDown(K.Escape) then E.Application.Quit(7) end
end
)");
    StartWindowed("--screen 320x180");
    ASSERT_TRUE(player_.WaitForOutput("game ready")) << player_.output();
    unsigned long window = FindWindow();
    ASSERT_NE(window, 0u);
    // With --sync xdotool waits until the window has the focus, so the keys below are not sent
    // ahead of it.
    Xdotool("windowfocus --sync " + std::to_string(window));
    // Each pair holds the X11 key name for xdotool and the name the script prints, which must
    // match a key of its watched table. Keep "A" before "Alpha5": "down A" is also the beginning
    // of "down Alpha5" and would otherwise be found without the A key having worked.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"Tab", "Tab"}, {"grave", "BackQuote"}, {"a", "A"}, {"z", "Z"}, {"5", "Alpha5"}, {"Return", "Return"}};
    for (const auto& [x11Name, keyName] : keys) {
        ASSERT_EQ(Xdotool("key --window " + std::to_string(window) + " " + x11Name), 0);
        EXPECT_TRUE(player_.WaitForOutput("down " + keyName, 5000)) << keyName << "\n" << player_.output();
        // The script reads GetKey in the frame of GetKeyUp, so "held false" shows that a released
        // key no longer counts as held in that same frame.
        EXPECT_TRUE(player_.WaitForOutput("up " + keyName + " held false", 5000)) << keyName;
    }
    ASSERT_EQ(Xdotool("key --window " + std::to_string(window) + " Escape"), 0);
    // The script quits with 7 on Escape, a code that cannot be confused with the 0 of a normal
    // close or the -1 of a timeout.
    EXPECT_EQ(player_.WaitForExit(), 7) << player_.output();
}

TEST_F(WindowFixture, ADisplayThatGoesAwayEndsTheRunWithAnErrorAndClosedLogs) {
    WriteGame(R"(
function Start() Quillbase.Util.Log("game ready") end
)");
    StartWindowed("--screen 320x180");
    ASSERT_TRUE(player_.WaitForOutput("game ready")) << player_.output();
    // Waiting for the window makes sure the player is connected and showing before its server is
    // stopped; otherwise this could test a failed start instead.
    ASSERT_NE(FindWindow(), 0u);
    display_.Stop();
    // A player that hung on the lost connection would give -1 after the timeout, so 1 means it
    // ended by itself.
    EXPECT_EQ(player_.WaitForExit(), 1) << player_.output();
    std::string output = player_.output();
    EXPECT_NE(output.find("[error] The window's display went away; the game ends."), std::string::npos) << output;
    // The game log's file has the line too, written before the process ended.
    std::string logs;
    // The logs are read after the exit, so what is found was written by then. Files are joined in
    // whatever order the directory walk gives, which is why the checks look for texts and not for
    // their order.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
        if (entry.path().extension() == ".log") logs += ReadFile(entry.path().string());
    EXPECT_NE(logs.find("game ready"), std::string::npos) << logs;
    EXPECT_NE(logs.find("[SYS_ERROR]"), std::string::npos) << logs;
    EXPECT_NE(logs.find("The window's display went away"), std::string::npos) << logs;
}

// No Xvfb needed: the player refuses a window where there is no display.
TEST(WindowWithoutDisplayTest, SaysSoInOneLineAndExitsWithTwo) {
    QuillTest::TempDir dir;
    QuillTest::WriteFile(dir / "game/ShippedContent/gamelua/Game.lua", "function Start() print('started') end\n");
    QuillTest::PlayerProcess player;
    // Both variables are removed because the machine running the tests may have either set. The
    // frame limit ends the run soon should a window open after all.
    player.Start({"--window", "--data", dir / "game", "--persistent", dir / "p", "--frames", "5"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(player.WaitForExit(), 2);
    std::string output = player.output();
    // Comparing the whole output also proves that the script did not run, as its Start would have
    // added "started".
    EXPECT_EQ(output, "quillbase: no display to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
}
