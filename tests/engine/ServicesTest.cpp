#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/GUI.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/MessageQueue.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/url/UrlLoad.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "support/ConsoleCapture.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace VellumEngine;

namespace {
class ServicesTest : public QuillTest::EngineFixture {};

class Listener : public Behaviour {
public:
    // Messages and keys share one list, so it also shows which of the two a frame handles first.
    std::vector<std::string> heard;
    void OnMessage(const std::string& method, const std::string& argument) override { heard.push_back(method + ":" + argument); }
    void OnGUI() override { GUI::Label(Rect{1, 2, 3, 4}, "hi", GUIStyle{12, {Color{1, 0, 0, 1}}}); }
    void Update() override {
        if (Input::GetKeyDown(KeyCode::Tab)) heard.push_back("tab");
    }
};
}  // namespace

TEST_F(ServicesTest, ConsoleHandlersOnTheWritingThreadAndInTheFrame) {
    Frames(1);  // the first frame's own start-up (the renderer's) speaks before the handlers listen
    std::vector<std::string> threaded, mainThread;
    std::thread::id threadedOn, mainOn;
    auto t = Console::AddThreadedHandler([&](const std::string& m, const std::string&, LogType) {
        threaded.push_back(m);
        threadedOn = std::this_thread::get_id();
    });
    auto m = Console::AddMainThreadHandler([&](const std::string& msg, const std::string&, LogType type) {
        if (type == LogType::Warning) mainThread.push_back(msg);
        mainOn = std::this_thread::get_id();
    });
    std::thread([] { Console::Write(LogType::Warning, "from a worker"); }).join();
    EXPECT_EQ(threaded, std::vector<std::string>{"from a worker"});
    EXPECT_NE(threadedOn, std::this_thread::get_id());
    EXPECT_TRUE(mainThread.empty());  // queued until the frame
    Frames(1);
    EXPECT_EQ(mainThread, std::vector<std::string>{"from a worker"});
    EXPECT_EQ(mainOn, std::this_thread::get_id());
    Console::RemoveHandler(t);
    Console::RemoveHandler(m);
    Console::Write(LogType::Log, "after removal");
    Frames(1);
    EXPECT_EQ(threaded.size(), 1u);
}

TEST_F(ServicesTest, FileLoadsAndTheirFailures) {
    QuillTest::TempDir dir;
    // Three mark bytes and "hello" make 8 bytes: bytes() keeps them all, text() only the last 5.
    // The h is not a hex digit, so the escape before it ends there.
    QuillTest::WriteFile(dir / "a.txt", "\xEF\xBB\xBFhello");
    auto plain = UrlLoad::Start(dir / "a.txt");
    // The / binds tighter than the +, so the path is joined first and the scheme put in front.
    auto url = UrlLoad::Start("file://" + dir / "a.txt");
    auto missing = UrlLoad::Start(dir / "missing.txt");
    auto folder = UrlLoad::Start(dir.str());
    EXPECT_FALSE(plain->isDone());  // completes on the main thread, in a frame
    Frames(1);
    ASSERT_TRUE(plain->isDone() && url->isDone() && missing->isDone() && folder->isDone());
    EXPECT_EQ(plain->error(), "");
    EXPECT_EQ(plain->text(), "hello");  // the byte-order mark goes
    EXPECT_EQ(plain->bytes()->size(), 8u);
    EXPECT_EQ(url->text(), "hello");
    EXPECT_NE(missing->error(), "");
    EXPECT_NE(folder->error(), "");
    // Whatever a failed load gives, its texture is the placeholder.
    EXPECT_EQ(missing->texture()->width(), 8);
}

TEST_F(ServicesTest, ResourcesInstantiateTemplatesAndSceneObjectsClone) {
    Resources::Register("ui/panel", [](GameObject& root) {
        GameObject* child = GameObject::Create("icon");
        child->transform()->SetParent(root.transform(), false);
        child->AddComponent<UI::Image>()->setColor(Color{0, 1, 0, 1});
    });
    auto prefab = Resources::Load("ui/panel");
    ASSERT_TRUE(prefab);
    EXPECT_EQ(Resources::Load("ui/none"), nullptr);
    GameObject* a = Object::Instantiate(prefab.get());
    EXPECT_EQ(a->name(), "panel(Clone)");
    GameObject* b = Object::Instantiate(a);
    // Instantiate appends to the name it copies, even one that already ends in (Clone).
    EXPECT_EQ(b->name(), "panel(Clone)(Clone)");
    Transform* icon = b->transform()->Find("icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->gameObject()->GetComponent<UI::Image>()->color(), (Color{0, 1, 0, 1}));
    // The child was copied along with its parent; a shared child would give the same pointer
    // twice.
    EXPECT_NE(icon, a->transform()->Find("icon"));
    Resources::Unregister("ui/panel");
}

TEST_F(ServicesTest, MessagesKeysAndDrawing) {
    GameObject* go = GameObject::Create("bridge");
    auto* listener = go->AddComponent<Listener>();
    // Joined before the frame runs, so the message is already queued by then.
    std::thread([] { MessageQueue::Post("bridge", "callToVellum", "{}"); }).join();
    MessageQueue::Post("nobody", "x", "y");
    QuillTest::ConsoleCapture console;
    Input::InjectKeyDown(KeyCode::Tab);
    Frames(1);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"callToVellum:{}", "tab"}));
    EXPECT_TRUE(console.Contains("SendMessage: object nobody not found!"));
    Frames(1);
    EXPECT_EQ(listener->heard.size(), 2u);  // a key counts for one frame
    // Two frames have drawn the label, yet there is one entry: the list holds just the last
    // frame's drawing.
    ASSERT_EQ(GUI::LastFrame().size(), 1u);
    EXPECT_EQ(GUI::LastFrame()[0].text, "hi");
    EXPECT_EQ(GUI::LastFrame()[0].fontSize, 12);
}

TEST_F(ServicesTest, TimeSinceSceneLoadAndTheSceneSwitch) {
    SceneManager::Register("Next", [] { GameObject::Create("fromNext"); });
    Frames(3);
    EXPECT_NEAR(Time::timeSinceLevelLoad(), 0.1, 1e-4);
    SceneManager::LoadScene("Next");
    // The switch happens in this fourth frame: time since the load restarts at 0, while total time
    // runs on to 4/30 s.
    Frames(1);
    EXPECT_NEAR(Time::timeSinceLevelLoad(), 0, 1e-4);
    EXPECT_NEAR(Time::time(), 4.0 / 30, 1e-4);
    QuillTest::ConsoleCapture console;
    SceneManager::LoadScene("NoSuchScene");
    Frames(1);
    EXPECT_TRUE(console.Contains("Scene 'NoSuchScene' couldn't be loaded"));
    EXPECT_NE(GameObject::Find("fromNext"), nullptr);
}

TEST_F(ServicesTest, PacingFollowsTheTargetFrameRateOrTheVerticalSync) {
    Engine& engine = Engine::Instance();
    engine.UseVirtualClock(0);
    // Times n frames by the real clock, since the engine's virtual one would not show how long
    // PaceFrame waits.
    auto timeFrames = [&](int n) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            engine.RunFrame();
            engine.PaceFrame();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    QualitySettings::setVSyncCount(0);
    Application::setTargetFrameRate(50);
    timeFrames(1);
    double at50 = timeFrames(10);
    // Ten frames at 50 a second take 0.2 s. The lower bound allows some jitter, the upper a slow
    // machine.
    EXPECT_GT(at50, 0.17);
    EXPECT_LT(at50, 0.6);
    QualitySettings::setVSyncCount(2);  // 30 Hz of the 60 Hz display; the target is ignored
    timeFrames(1);
    double vsync = timeFrames(6);
    // Six frames at 30 Hz take 0.2 s; at the target of 50 they would take 0.12 s, below this
    // bound.
    EXPECT_GT(vsync, 0.17);
    QualitySettings::setVSyncCount(1);
    Application::setTargetFrameRate(-1);
}
