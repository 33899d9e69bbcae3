/*
 * Steps the engine one frame at a time and checks when it delivers behaviour events, resumes
 * routines, runs delayed calls, destroys objects and switches scenes. Recording behaviours and
 * routines append strings to one shared journal, and many tests compare it with an expected
 * sequence or count entries in it. The journal is emptied before each test and often again within
 * one, to drop setup entries that are not under test. Where timing matters, a test fixes the
 * length of a frame with UseVirtualClock first; those expectations rest on a fixed step of 0.02 s.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/render/Camera.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;

namespace {
std::vector<std::string> journal;

// Writes every event it receives into the journal.
class Recorder : public Behaviour {
public:
    // Read when an event arrives, not when the component is made. Awake runs inside AddComponent,
    // so a tag set afterwards shows up only from the next event on.
    std::string tag = "r";
    void Awake() override { journal.push_back(tag + ".Awake"); }
    void Start() override { journal.push_back(tag + ".Start"); }
    void Update() override { journal.push_back(tag + ".Update"); }
    void FixedUpdate() override { journal.push_back(tag + ".Fixed"); }
    void LateUpdate() override { journal.push_back(tag + ".Late"); }
    void OnGUI() override { journal.push_back(tag + ".GUI"); }
    void OnDestroy() override { journal.push_back(tag + ".Destroy"); }
    void OnApplicationPause(bool p) override { journal.push_back(tag + (p ? ".Pause" : ".Resume")); }
};

// The tag is taken by value so that the coroutine keeps its own copy; a reference to the caller's
// temporary would dangle after the first suspension.
Routine Journaling(std::string tag) {
    journal.push_back(tag + ".step0");
    co_await NextFrame{};
    journal.push_back(tag + ".step1");
    co_await EndOfFrame{};
    journal.push_back(tag + ".end");
    co_await WaitForSeconds{0.1};
    journal.push_back(tag + ".after0.1");
}

class FrameLoopTest : public QuillTest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Comes after the base setup, so entries from that setup or from an earlier test's
        // teardown are dropped too.
        journal.clear();
    }
};
}  // namespace

TEST_F(FrameLoopTest, EventsRunInFrameOrder) {
    Engine::Instance().UseVirtualClock(0.02);  // exactly one fixed step a frame
    GameObject* go = GameObject::Create("a");
    go->AddComponent<Recorder>();
    EXPECT_EQ(journal, std::vector<std::string>{"r.Awake"});
    journal.clear();
    Frames(1);
    // Start was held back until this first frame, where it precedes even the fixed step.
    EXPECT_EQ(journal, (std::vector<std::string>{"r.Start", "r.Fixed", "r.Update", "r.Late", "r.GUI"}));
}

TEST_F(FrameLoopTest, FixedStepsAccumulate) {
    Engine::Instance().UseVirtualClock(0.05);  // 2.5 fixed steps a frame
    GameObject::Create("a")->AddComponent<Recorder>();
    Frames(4);
    // 4 frames of 0.05 s make 0.2 s, which holds 10 steps of 0.02 s. Without carrying the half
    // step over to the next frame there would be only 4 * 2 = 8.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "r.Fixed"), 10);
    EXPECT_EQ(Time::frameCount(), 4);
    EXPECT_NEAR(Time::time(), 0.2, 1e-5);
}

TEST_F(FrameLoopTest, RoutineStepsResumeAtTheirMoments) {
    Recorder* r = GameObject::Create("a")->AddComponent<Recorder>();
    journal.clear();
    r->StartRoutine(Journaling("co"));
    EXPECT_EQ(journal, std::vector<std::string>{"co.step0"});  // first step runs inside StartRoutine
    journal.clear();
    Engine::Instance().UseVirtualClock(0.01);  // no fixed step in the first frame
    Frames(1);
    // The NextFrame wait ends between Update and LateUpdate, the EndOfFrame wait after OnGUI. The
    // 0.1 s wait therefore starts at the end of this frame.
    EXPECT_EQ(journal, (std::vector<std::string>{"r.Start", "r.Update", "co.step1", "r.Late", "r.GUI", "co.end"}));
    Engine::Instance().UseVirtualClock(1.0 / 30.0);
    journal.clear();
    Frames(2);  // 0.1 s at 1/30 s a frame: not yet after two frames
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "co.after0.1"), 0);
    // The third frame lands right at 0.1 s, where rounding could decide either way, so the check
    // waits for the fourth, at about 0.133 s.
    Frames(2);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "co.after0.1"), 1);
    EXPECT_EQ(Engine::Instance().RoutineCount(), 0u);
}

TEST_F(FrameLoopTest, DestroyIsDeferredAndHandlesTurnNull) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform());
    Recorder* r = child->AddComponent<Recorder>();
    r->tag = "child";
    Handle<GameObject> handle(child);
    // This routine cannot finish in the single frame below, as its last wait begins at the end of
    // a frame at the earliest. A count of 0 afterwards means it was dropped, not completed.
    r->StartRoutine(Journaling("co"));
    // Only the parent is named; the child and its component must go with it.
    Object::Destroy(parent);
    EXPECT_TRUE(handle);  // still alive during the frame
    journal.clear();
    Frames(1);
    EXPECT_FALSE(handle);
    EXPECT_EQ(GameObject::Find("child"), nullptr);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "child.Destroy"), journal.end());
    EXPECT_EQ(Engine::Instance().RoutineCount(), 0u);  // routines die with their behaviour
}

TEST_F(FrameLoopTest, DestroyingComponentsLeavesTheirObject) {
    GameObject* go = GameObject::Create("holder");
    // Handles instead of raw pointers, because half of the components are gone when they are
    // queried again.
    std::vector<Handle<Recorder>> handles;
    for (int i = 0; i < 50; ++i) {
        Recorder* r = go->AddComponent<Recorder>();
        r->tag = "c" + std::to_string(i);
        handles.emplace_back(r);
    }
    // Indices 0, 2, ... 48, so 25 components go and the 25 odd ones stay.
    for (int i = 0; i < 50; i += 2) Object::Destroy(handles[size_t(i)].get());
    journal.clear();
    Frames(1);
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(), [](const std::string& e) { return e.ends_with(".Destroy"); }), 25);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(bool(handles[size_t(i)]), i % 2 == 1) << i;
    EXPECT_EQ(go->components().size(), 1u + 25u);  // the transform and the odd ones
    journal.clear();
    Frames(1);
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(), [](const std::string& e) { return e.ends_with(".Update"); }), 25);
    EXPECT_NE(GameObject::Find("holder"), nullptr);
}

TEST_F(FrameLoopTest, SceneSwitchKeepsPersistentObjects) {
    SceneManager::Register("Other", [] { GameObject::Create("fromOther"); });
    GameObject* keep = GameObject::Create("keep");
    Object::DontDestroyOnLoad(keep);
    GameObject::Create("drop");
    SceneManager::LoadScene("Other");
    EXPECT_NE(GameObject::Find("drop"), nullptr);  // switch waits for the end of the frame
    Frames(1);
    EXPECT_EQ(GameObject::Find("drop"), nullptr);
    EXPECT_NE(GameObject::Find("keep"), nullptr);
    EXPECT_NE(GameObject::Find("fromOther"), nullptr);
    EXPECT_EQ(SceneManager::activeSceneName(), "Other");
}

TEST_F(FrameLoopTest, DelayedCallsRunAndCancelByName) {
    Recorder* r = GameObject::Create("a")->AddComponent<Recorder>();
    int ran = 0, cancelled = 0;
    r->Invoke("run", 0.05f, [&] { ++ran; });
    r->Invoke("cancel", 0.05f, [&] { ++cancelled; });
    r->CancelInvoke("cancel");
    EXPECT_TRUE(r->IsInvoking("run"));
    Frames(3);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(cancelled, 0);
}

TEST_F(FrameLoopTest, PauseAndQuit) {
    GameObject::Create("a")->AddComponent<Recorder>();
    journal.clear();
    Engine::Instance().SetPaused(true);
    // Both events are delivered inside SetPaused, with no frame in between.
    Engine::Instance().SetPaused(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"r.Pause", "r.Resume"}));
    // Quitting is requested before Run starts; Run still completes one frame, then returns the
    // code given here.
    Application::Quit(7);
    EXPECT_EQ(Engine::Instance().Run(100), 7);
    EXPECT_EQ(Time::frameCount(), 1);
}

namespace {
// Writes the engine's current phase for every event it receives.
class PhaseRecorder : public Behaviour {
public:
    // The phase is null between frames, and a null pointer must not be appended to a string, hence
    // the "-".
    void Note(const char* event) { journal.push_back(std::string(event) + "@" + (Engine::Instance().currentPhase() ? Engine::Instance().currentPhase() : "-")); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("Fixed"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("Late"); }
    void OnGUI() override { Note("GUI"); }
    void OnDestroy() override { Note("Destroy"); }
};

Routine PhaseNoting(PhaseRecorder* r) {
    co_await NextFrame{};
    r->Note("routine");
    co_await EndOfFrame{};
    r->Note("endOfFrame");
}
}  // namespace

TEST_F(FrameLoopTest, EveryEventRunsInItsNamedPhase) {
    SceneManager::Register("Next", [] { journal.push_back(std::string("builder@") + Engine::Instance().currentPhase()); });
    Engine::Instance().UseVirtualClock(0.02);
    auto* r = GameObject::Create("a")->AddComponent<PhaseRecorder>();
    r->StartRoutine(PhaseNoting(r));
    // Even with no delay the call waits for its phase in the next frame, where it follows the
    // routines.
    r->Invoke("later", 0, [r] { r->Note("invoke"); });
    Frames(1);
    // Both requests are made between frames, so the behaviour still gets a full second frame of
    // events before its OnDestroy, and the builder runs last.
    Object::Destroy(r);
    SceneManager::LoadScene("Next");
    Frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "Start@start", "Fixed@fixed steps", "Update@update", "routine@routines and delayed calls",
                           "invoke@routines and delayed calls", "Late@late update", "GUI@GUI", "endOfFrame@end of frame",
                           "Fixed@fixed steps", "Update@update", "Late@late update", "GUI@GUI", "Destroy@destruction",
                           "builder@scene switch"}));
    EXPECT_EQ(Engine::Instance().currentPhase(), nullptr);  // between frames

    // The phase list names each phase once, in frame order.
    std::vector<std::string> names;
    for (const Engine::Phase& p : Engine::FramePhases()) names.push_back(p.name);
    // A missing name yields names.size(), which fails the comparison with its successor or, for
    // the last name, the final check.
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    std::vector<const char*> order{"frame time", "input and event system", "fixed steps", "update", "routines and delayed calls",
                                   "late update", "rendering", "GUI", "present", "end of frame", "destruction", "scene switch"};
    // Compares relative positions only, so the list may hold further phases, such as "start".
    for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i];
    EXPECT_EQ(size_t(at("scene switch")), names.size() - 1);
}

namespace {
// A copyable behaviour with fields of several kinds; Start is journaled.
class Settings : public Behaviour {
public:
    int level = 1;
    std::string title = "a";
    std::vector<int> marks;
    void Start() override { journal.push_back(title + ".Start"); }
    // The implicit copy constructor takes every field along, so a field added later needs no
    // change here.
    std::shared_ptr<Component> Clone() const override { return std::make_shared<Settings>(*this); }
};
}  // namespace

TEST_F(FrameLoopTest, InstantiateCopiesComponentsThroughTheirCopyConstructor) {
    GameObject* original = GameObject::Create("orig");
    auto* s = original->AddComponent<Settings>();
    s->level = 7, s->title = "copied", s->marks = {3, 4};
    Frames(1);  // the original has started
    // Disabled only after its Start has run, so the copy begins disabled and not yet started.
    s->setEnabled(false);
    auto* camera = original->AddComponent<Camera>();
    camera->depth = 2, camera->cullingMask = 5, camera->orthographicSize = 9, camera->backgroundColor = {1, 0, 0, 1};

    GameObject* copy = Object::Instantiate(original);
    auto* s2 = copy->GetComponent<Settings>();
    auto* camera2 = copy->GetComponent<Camera>();
    ASSERT_TRUE(s2 && camera2);
    EXPECT_NE(s2, s);
    EXPECT_EQ(s2->gameObject(), copy);
    EXPECT_NE(s2->GetInstanceID(), s->GetInstanceID());
    EXPECT_EQ(s2->level, 7);
    EXPECT_EQ(s2->title, "copied");
    EXPECT_EQ(s2->marks, (std::vector<int>{3, 4}));
    EXPECT_FALSE(s2->enabled());
    EXPECT_EQ(camera2->depth, 2);
    EXPECT_EQ(camera2->cullingMask, 5);
    EXPECT_EQ(camera2->orthographicSize, 9);
    EXPECT_EQ(camera2->backgroundColor, (Color{1, 0, 0, 1}));
    s2->marks.push_back(5);
    EXPECT_EQ(s->marks.size(), 2u);  // a copy, not a share

    // The copy starts on its own once enabled; destroying it leaves the original.
    journal.clear();
    s2->setEnabled(true);
    Frames(1);
    // The original adds nothing here: it is disabled and has already started.
    EXPECT_EQ(journal, std::vector<std::string>{"copied.Start"});
    Object::Destroy(copy);
    Frames(1);
    EXPECT_FALSE(s->IsDestroyed());
    EXPECT_EQ(original->GetComponent<Settings>(), s);
}
