// The event system on a real canvas: raycast order, handler lookup, clicks and drags from
// injected touches, and input that must produce nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"
#include "ui/ClickArea.h"

using namespace VellumEngine;

namespace {

// Writes every pointer event that reaches it, with the object it sits on.
class Recorder : public Behaviour,
                 public UI::PointerDownHandler,
                 public UI::PointerUpHandler,
                 public UI::PointerClickHandler,
                 public UI::BeginDragHandler,
                 public UI::DragHandler,
                 public UI::EndDragHandler {
public:
    // The log belongs to the test fixture and is only pointed to. Several recorders can share it,
    // which keeps the events of different objects in one sequence.
    explicit Recorder(std::vector<std::string>* log) : log_(log) {}
    void OnPointerDown(const UI::PointerEventPtr&) override { Log("down"); }
    void OnPointerUp(const UI::PointerEventPtr&) override { Log("up"); }
    void OnPointerClick(const UI::PointerEventPtr& e) override { Log("click" + std::to_string(e->clickCount)); }
    void OnBeginDrag(const UI::PointerEventPtr&) override { Log("begin"); }
    // Only the horizontal movement since the previous drag event is written, cut to a whole
    // number. A move from 110 to 130 gives "drag20".
    void OnDrag(const UI::PointerEventPtr& e) override { Log("drag" + std::to_string(int(e->delta.x))); }
    void OnEndDrag(const UI::PointerEventPtr&) override { Log("end"); }

private:
    void Log(const std::string& what) { log_->push_back(gameObject()->name() + ":" + what); }
    std::vector<std::string>* log_;
};

class EventSystemTest : public QuillTest::UiFixture {
protected:
    // The ClickArea is what the raycast finds. An element made this way has no handlers until a
    // test adds a Recorder.
    GameObject* Hit(const std::string& name, float x, float y, float w, float h, GameObject* parent = nullptr) {
        GameObject* go = Element(name, x, y, w, h, parent);
        go->AddComponent<UI::ClickArea>();
        return go;
    }
    std::vector<std::string> RaycastNames(float x, float y) {
        // No frame runs between creating elements or changing a sorting order and this query, so
        // the canvases are brought up to date here first.
        UI::Canvas::UpdateAll(false);
        UI::PointerEventData e;
        e.position = {x, y};
        std::vector<UI::RaycastResult> hits;
        UI::EventSystem::current()->RaycastAll(e, hits);
        std::vector<std::string> names;
        for (const auto& h : hits) names.push_back(h.gameObject->name());
        return names;
    }
    std::vector<std::string> log;
};

// Later siblings lie above earlier ones and a child above its parent. The label sits at 10 inside
// a panel at 50, so it covers 60 to 160 on the screen, and (70, 70) is inside all four elements.
// At (200, 200) the label and the front element have ended, and (900, 600) is beyond the largest
// one.
TEST_F(EventSystemTest, RaycastResultsComeNearestFirst) {
    Hit("back", 0, 0, 400, 400);
    GameObject* panel = Hit("panel", 50, 50, 300, 300);
    Hit("label", 10, 10, 100, 100, panel);
    Hit("front", 0, 0, 100, 100);
    EXPECT_EQ(RaycastNames(70, 70), (std::vector<std::string>{"front", "label", "panel", "back"}));
    EXPECT_EQ(RaycastNames(200, 200), (std::vector<std::string>{"panel", "back"}));
    EXPECT_TRUE(RaycastNames(900, 600).empty());

    // A canvas of a higher sorting order lies above the first one, whatever the order of creation.
    GameObject* top = GameObject::Create("top canvas");
    top->AddComponent<UI::Canvas>()->sortingOrder = 5;
    top->AddComponent<UI::GraphicRaycaster>();
    Hit("popup", 0, 0, 100, 100, top);
    // The first canvas goes from 10, above the other's 5, to 0, below it. The object in front
    // changes each time with no element touched.
    canvas->GetComponent<UI::Canvas>()->sortingOrder = 10;
    EXPECT_EQ(RaycastNames(70, 70).front(), "front");
    canvas->GetComponent<UI::Canvas>()->sortingOrder = 0;
    EXPECT_EQ(RaycastNames(70, 70).front(), "popup");
}

TEST_F(EventSystemTest, HandlersAreFoundOnTheHitObjectOrItsParents) {
    GameObject* button = Hit("button", 100, 100, 200, 100);
    button->AddComponent<Recorder>(&log);
    // The label is hit but has no recorder of its own. On the screen it covers 110 to 160, so a
    // tap at (120, 120) reaches it first, and the log must still name the button.
    Hit("label", 10, 10, 50, 50, button);
    Tap(120, 120);  // on the label: the button's handlers take it
    EXPECT_EQ(log, (std::vector<std::string>{"button:down", "button:up", "button:click1"}));
}

TEST_F(EventSystemTest, AClickNeedsTheReleaseOverThePressedObjectAndCountsQuickRepeats) {
    Hit("a", 0, 0, 100, 100)->AddComponent<Recorder>(&log);
    Hit("b", 200, 0, 100, 100)->AddComponent<Recorder>(&log);
    Input::InjectTouchDown(50, 50);
    // Both touches are injected before one frame runs, so they are handled in order within it. The
    // pressed object still gets its release, but neither object gets a click.
    Input::InjectTouchUp(250, 50);  // released over another object (no drag handler moved)
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a:down", "a:up"}));
    log.clear();
    // The long gap keeps the press above from counting towards the taps that follow. Two frames
    // between taps are short enough for the second to count as click 2, and after thirty more the
    // count starts again at 1.
    Frames(30);
    Tap(50, 50);
    Frames(2);
    Tap(50, 50);
    Frames(30);
    Tap(50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"a:down", "a:up", "a:click1", "a:down", "a:up", "a:click2", "a:down", "a:up",
                                             "a:click1"}));
}

// The move to 109 is nine pixels from the press and raises nothing. At 110 the distance is exactly
// ten, which is enough to begin. That first drag reports only the step from the previous touch,
// 110 - 109 = 1, and the next one 130 - 110 = 20. The release is still over the pressed handle, so
// a click is raised too, between the up and the end of the drag.
TEST_F(EventSystemTest, ADragBeginsAfterTenPixelsAndEndsWithTheRelease) {
    Hit("handle", 0, 0, 300, 300)->AddComponent<Recorder>(&log);
    Input::InjectTouchDown(100, 100);
    Input::InjectTouchMove(109, 100);
    Input::InjectTouchMove(110, 100);
    Input::InjectTouchMove(130, 100);
    Input::InjectTouchUp(130, 100);
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"handle:down", "handle:begin", "handle:drag1", "handle:drag20", "handle:up",
                                             "handle:click1", "handle:end"}));
}

TEST_F(EventSystemTest, InputWithoutAPressOrOffTheScreenRaisesNothing) {
    // The recorder fills the 1280 x 720 screen, so silence in a case cannot come from the touch
    // missing the element. A y of 720 is already outside, since the rows run from 0 to 719.
    Hit("all", 0, 0, 1280, 720)->AddComponent<Recorder>(&log);
    const struct {
        const char* what;
        std::vector<TouchEvent> touches;
    } cases[] = {
        {"up without down", {{TouchEvent::Kind::Up, 10, 10}}},
        {"move without down", {{TouchEvent::Kind::Move, 10, 10}, {TouchEvent::Kind::Move, 40, 10}}},
        {"down off the screen", {{TouchEvent::Kind::Down, -5, 10}, {TouchEvent::Kind::Up, 10, 10}}},
        {"down beyond the top", {{TouchEvent::Kind::Down, 100, 720}, {TouchEvent::Kind::Move, 100, 700}, {TouchEvent::Kind::Up, 100, 700}}},
        {"far away", {{TouchEvent::Kind::Down, 1e9f, -1e9f}, {TouchEvent::Kind::Up, 1e9f, -1e9f}}},
    };
    for (const auto& c : cases) {
        // A case plays all its touches into one frame. Later touches inside the screen must stay
        // silent too when their press was refused.
        for (const TouchEvent& t : c.touches) {
            if (t.kind == TouchEvent::Kind::Down) Input::InjectTouchDown(t.x, t.y);
            if (t.kind == TouchEvent::Kind::Move) Input::InjectTouchMove(t.x, t.y);
            if (t.kind == TouchEvent::Kind::Up) Input::InjectTouchUp(t.x, t.y);
        }
        Frames(1);
        EXPECT_TRUE(log.empty()) << c.what;
        // Emptied even when the check fails, so that one bad case does not make the following ones
        // fail as well.
        log.clear();
    }
    // A press released off the screen ends without a click.
    Input::InjectTouchDown(10, 10);
    // The pressed object must still hear of the release, or it would stay in its pressed state.
    // Only the click is withheld.
    Input::InjectTouchUp(-10, 10);
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"all:down", "all:up"}));
}

TEST_F(EventSystemTest, WithoutAnEventSystemTouchesAreDropped) {
    Hit("all", 0, 0, 1280, 720)->AddComponent<Recorder>(&log);
    Object::Destroy(eventSystem);
    // A frame passes so that the event system is really gone before the tap.
    Frames(1);
    Tap(10, 10);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(UI::EventSystem::current(), nullptr);
}

TEST_F(EventSystemTest, InactiveAndDisabledElementsAreNotHit) {
    GameObject* a = Hit("a", 0, 0, 100, 100);
    a->AddComponent<Recorder>(&log);
    a->SetActive(false);
    // The first two taps must leave no trace, the first with the whole object inactive, the second
    // with only its ClickArea disabled. The recorder itself is active again in the second case, so
    // it is the missing hit that keeps it silent.
    Tap(50, 50);
    a->SetActive(true);
    a->GetComponent<UI::ClickArea>()->setEnabled(false);
    Tap(50, 50);
    EXPECT_TRUE(log.empty());
    a->GetComponent<UI::ClickArea>()->setEnabled(true);
    Tap(50, 50);
    // Down, up and click of the last tap alone. A larger number would mean that one of the earlier
    // taps had been kept and delivered late.
    EXPECT_EQ(log.size(), 3u);
}

class MaskRaycastTest : public QuillTest::UiFixture {};

TEST_F(MaskRaycastTest, MasksClipTheRaycastsOfWhatLiesBelowThem) {
    // A scroll list's viewport and a row of its content that sticks out above it; a Mask
    // around a second row does the same. Taps outside the masks fall through to the back.
    std::vector<std::string> log;
    GameObject* back = Element("back", 0, 0, 1280, 720);
    back->AddComponent<UI::ClickArea>();
    back->AddComponent<Recorder>(&log);
    const struct {
        const char* what;
        bool rectMask;
    } cases[] = {{"RectMask2D", true}, {"Mask", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* view = Element("view", 100, 100, 200, 100);
        view->AddComponent<UI::ClickArea>()->raycastTarget = false;
        if (c.rectMask) view->AddComponent<UI::RectMask2D>();
        else view->AddComponent<UI::Mask>();
        GameObject* inner = Element("inner", 0, 0, 200, 100, view);
        if (c.rectMask) inner->AddComponent<UI::RectMask2D>();  // nested: the same rectangle
        GameObject* row = Element("row", 0, 50, 200, 200, inner);
        row->AddComponent<UI::ClickArea>();
        row->AddComponent<Recorder>(&log);
        Tap(150, 180);  // inside the view
        Tap(150, 300);  // on the row, above the view
        EXPECT_EQ(log, (std::vector<std::string>{"row:down", "row:up", "row:click1", "back:down", "back:up", "back:click1"}));
        log.clear();
        Object::Destroy(view);
        Frames(1);
    }
}

}  // namespace
