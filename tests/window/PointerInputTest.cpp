// The window's mouse as the engine's pointer input, in this process: a real window on the
// test's Xvfb, real X input from xdotool, the engine's frames reading it.
#include <cstdlib>
#include <string>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/window/GameWindow.h"
#include "engine/Input.h"
#include "engine/render/GraphicsDevice.h"
#include "window/WindowFixture.h"

using VellumEngine::Engine;
using VellumEngine::GameWindow;
using VellumEngine::Input;
using VellumEngine::TouchEvent;
using Kind = VellumEngine::TouchEvent::Kind;

namespace {
class PointerInputTest : public QuillTest::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (IsSkipped()) return;
        Engine::Instance().Reset();
        setenv("DISPLAY", display_.name().c_str(), 1);
        std::string error;
        window_ = GameWindow::Open("Quillbase pointer test", 320, 180, error);
        ASSERT_TRUE(window_) << error;
        Frame();
        std::string id;
        FILE* pipe = popen(("DISPLAY=" + display_.name() + " timeout 10 xdotool search --sync --onlyvisible --name 'pointer test'").c_str(), "r");
        char line[64] = {};
        if (pipe && fgets(line, sizeof line, pipe)) id = line;
        if (pipe) pclose(pipe);
        ASSERT_FALSE(id.empty());
        id_ = std::to_string(std::stoul(id));
        Frame();
    }
    void TearDown() override {
        window_.reset();
        Engine::Instance().Reset();
        // The frames started the headless context; a current EGL context and the next
        // window's GLX set-up do not mix on one thread.
        VellumEngine::GraphicsDevice::Instance().Shutdown();
        unsetenv("DISPLAY");
    }
    // One engine frame: the window's events, then the frame's pointer actions.
    std::vector<TouchEvent> Frame() {
        Engine::Instance().RunFrame();
        return Input::touches();
    }
    std::string Text(const std::vector<TouchEvent>& touches) {
        std::string text;
        for (const auto& t : touches)
            text += (t.kind == Kind::Down ? "down " : t.kind == Kind::Move ? "move " : "up ") + std::to_string(int(t.x)) + "," +
                    std::to_string(int(t.y)) + " ";
        return text;
    }
    std::string At(int x, int y) { return "mousemove --window " + id_ + " " + std::to_string(x) + " " + std::to_string(y) + " "; }

    std::unique_ptr<GameWindow> window_;
    std::string id_;
};
}  // namespace

TEST_F(PointerInputTest, TheLeftButtonIsTouchInScreenPixelsFromTheLowerLeft) {
    // Moves without a press, and other buttons, are no touches.
    ASSERT_EQ(Xdotool(At(40, 30) + "click 3 " + At(60, 30)), 0);
    EXPECT_EQ(Text(Frame()), "");
    ASSERT_EQ(Xdotool(At(40, 30) + "mousedown 1 " + At(70, 50) + "mouseup 1"), 0);
    EXPECT_EQ(Text(Frame()), "down 40,149 move 70,129 up 70,129 ");
    EXPECT_EQ(Text(Frame()), "");  // a frame's actions are gone in the next
}

TEST_F(PointerInputTest, AMouseMovedForLongBetweenFramesQueuesOneMoveInOrder) {
    std::string moves;
    for (int i = 1; i <= 150; ++i) moves += At(10 + i, 20 + i % 7);
    ASSERT_EQ(Xdotool(At(10, 20) + "mousedown 1 " + moves + "mouseup 1 " + At(5, 5) + "mousedown 1 " + At(6, 6)), 0);
    // The last move before the up survives; the second press waits for its release.
    EXPECT_EQ(Text(Frame()), "down 10,159 move 160,156 up 160,156 down 5,174 move 6,173 ");
    ASSERT_EQ(Xdotool("mouseup 1"), 0);
    EXPECT_EQ(Text(Frame()), "up 6,173 ");
}

TEST_F(PointerInputTest, PressesBeyondTheFramesBoundAreDroppedWholeSoDownsAndUpsPair) {
    std::string clicks;
    for (int i = 0; i < GameWindow::kMaxPressesPerFrame + 4; ++i) clicks += At(20 + i, 40) + "click 1 ";
    ASSERT_EQ(Xdotool(clicks), 0);
    auto touches = Frame();
    ASSERT_EQ(int(touches.size()), 2 * GameWindow::kMaxPressesPerFrame);
    for (size_t i = 0; i < touches.size(); i += 2) {
        EXPECT_EQ(touches[i].kind, Kind::Down);
        EXPECT_EQ(touches[i + 1].kind, Kind::Up);
        EXPECT_EQ(touches[i].x, float(20 + i / 2));  // the first ones, in order
    }
}

TEST_F(PointerInputTest, HidingTheWindowMidPressEndsThePressAndPauses) {
    ASSERT_EQ(Xdotool(At(100, 100) + "mousedown 1"), 0);
    EXPECT_EQ(Text(Frame()), "down 100,79 ");
    ASSERT_EQ(Xdotool("windowunmap --sync " + id_), 0);
    EXPECT_EQ(Text(Frame()), "up 100,79 ");
    EXPECT_TRUE(VellumEngine::Application::isPaused());
    ASSERT_EQ(Xdotool("windowmap --sync " + id_), 0);
    Frame();
    EXPECT_FALSE(VellumEngine::Application::isPaused());
    ASSERT_EQ(Xdotool("mouseup 1"), 0);  // the release of a press already ended: nothing
    EXPECT_EQ(Text(Frame()), "");
}
