// TouchTrigger and DragTrigger on a real canvas, fed by injected touches through the real
// event system, with script callbacks in a real VM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventHandlers.h"
#include "support/ConsoleCapture.h"
#include "ui/ClickArea.h"
#include "ui/DragTrigger.h"
#include "ui/TouchTrigger.h"

using namespace VellumEngine;
using Quillbase::DragTrigger;
using Quillbase::TouchTrigger;

namespace {

// Writes down which pointer events reach its element.
class PointerRecorder : public Behaviour, public UI::PointerDownHandler, public UI::PointerUpHandler, public UI::PointerClickHandler {
public:
    // Kept in order of arrival, so a test can compare the whole sequence.
    std::vector<std::string> events;
    void OnPointerDown(const UI::PointerEventPtr&) override { events.push_back("down"); }
    void OnPointerUp(const UI::PointerEventPtr&) override { events.push_back("up"); }
    void OnPointerClick(const UI::PointerEventPtr&) override { events.push_back("click"); }
};

class TouchTriggerTest : public QuillTest::UiFixture {
protected:
    // An element with a button, and the relay's element above it (drawn later, nearer).
    void SetUp() override {
        // The base class builds the canvas that Element uses as the default parent, so it runs
        // first.
        UiFixture::SetUp();
        below = Element("below", 100, 100, 200, 100);
        below->AddComponent<UI::ClickArea>();
        button = below->AddComponent<UI::Button>();
        // The listener holds a pointer to the fixture. That works because TearDown resets the
        // world while the fixture still exists.
        button->onClick->AddListener([this] { ++buttonClicks; });
    }
    // Covers the same rectangle as the button's element. Call it after everything that should lie
    // underneath, because later elements are drawn above earlier ones.
    template <class T = TouchTrigger>
    T* Relay() {
        GameObject* go = Element("relay", 100, 100, 200, 100);
        go->AddComponent<UI::ClickArea>();
        return go->AddComponent<T>();
    }
    GameObject* below = nullptr;
    UI::Button* button = nullptr;
    int buttonClicks = 0;
};

TEST_F(TouchTriggerTest, TheParameterStyleChoosesTheCallbackArguments) {
    const struct {
        int style;
        const char* calls;
    } cases[] = {
        {0, "click(1,T)"},
        {1, "click(1,T,150,140)"},
        {2, "click(1,T,event(150,140))"},
        {-1, "click(1,T,event(150,140))"},
    };
    TouchTrigger* relay = Relay();
    // The argument is a Lua expression, so the inner quotes are needed to make a string; without
    // them T would be read as a global variable.
    relay->setLuaCallback(Rec("click"), Value("'T'"));
    // Style 0 passes no position, 1 adds the two coordinates and 2 adds the event itself. The
    // value -1 behaves like 2. The same relay is used throughout, so a new style applies from the
    // next tap.
    for (const auto& c : cases) {
        relay->setParamStyle(c.style);
        Tap(150, 140);
        // Calls also empties the log, so each case sees just its own tap.
        EXPECT_EQ(Calls(), c.calls) << "style " << c.style;
    }
    EXPECT_EQ(buttonClicks, 0) << "a swallowing relay hands nothing on";
}

TEST_F(TouchTriggerTest, TwoClicksWithinTheDelayAreOneDoubleClick) {
    TouchTrigger* relay = Relay();
    relay->setLuaCallback(Rec("click"), Value("'T'"));
    relay->setLuaDoubleClick(Rec("double"), Value("'T'"));
    Tap(150, 140);
    // Three frames, well inside the delay. With a double-click callback set, the first click has
    // to wait and nothing is reported yet.
    Seconds(0.1);
    EXPECT_EQ(Calls(), "");
    Tap(150, 140);
    EXPECT_EQ(Calls(), "double(1,T)");
    // Long enough for the first click's wait to run out, which shows that the second click
    // cancelled it.
    Seconds(1);
    EXPECT_EQ(Calls(), "") << "the first click is never reported on its own";
    Tap(150, 140);  // a third click starts a new waiting click
    Seconds(0.5);
    EXPECT_EQ(Calls(), "click(1,T)");
}

// The report comes late, but it must carry the position of the click that caused it, so the relay
// keeps the event while it waits and lets go of it afterwards.
TEST_F(TouchTriggerTest, ALoneClickIsReportedAQuarterSecondLateWithItsOwnEvent) {
    TouchTrigger* relay = Relay();
    relay->setParamStyle(2);
    relay->setLuaCallback(Rec("click"), Value("'T'"));
    relay->setLuaDoubleClick(Rec("double"), Value("'T'"));
    Tap(150, 140);
    // Six frames of 1/30 s stay below the quarter second, and the three further down bring the
    // total to nine frames, just past it.
    Frames(6);  // 0.2 s
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(relay->_isHasClick);
    Frames(3);  // 0.3 s
    EXPECT_EQ(Calls(), "click(1,T,event(150,140))");
    EXPECT_FALSE(relay->_isHasClick);
    EXPECT_EQ(relay->_lastEventData, nullptr);
}

// Only a double-click callback is a reason to wait. Here two quick taps give two clicks and no
// delay.
TEST_F(TouchTriggerTest, WithoutADoubleClickCallbackEveryClickIsReportedAtOnce) {
    TouchTrigger* relay = Relay();
    relay->setLuaCallback(Rec("click"), Value("'T'"));
    Tap(150, 140);
    Tap(150, 140);
    EXPECT_EQ(Calls(), "click(1,T) click(1,T)");
}

TEST_F(TouchTriggerTest, TouchDisabledWhileAClickWaitsRunsNothingButStillHandsTheClickOn) {
    TouchTrigger* relay = Relay();
    relay->setIsSwallow(false);
    relay->setLuaCallback(Rec("click"), Value("'T'"));
    relay->setLuaDoubleClick(Rec("double"), Value("'T'"));
    Tap(150, 140);
    // Disabling does not cancel the waiting click. When the wait ends the script callback is
    // skipped, yet the click still goes on to the button, which therefore counts 1.
    relay->setTouchEnabled(false);
    Seconds(0.5);
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(buttonClicks, 1);
    Tap(150, 140);  // while disabled a new click is ignored, not handed on
    Seconds(0.5);
    EXPECT_EQ(buttonClicks, 1);
}

TEST_F(TouchTriggerTest, HandingOnReachesTheFirstOtherResultOnly) {
    // A label inside the button lies between the relay and the button.
    GameObject* label = Element("label", 0, 0, 200, 100, below);
    label->AddComponent<UI::ClickArea>();
    // Created after the label, so the relay is above both the label and the button.
    TouchTrigger* relay = Relay();
    relay->setIsSwallow(false);
    relay->setLuaCallback(Rec("click"), Value("'T'"));
    Tap(150, 140);
    EXPECT_EQ(Calls(), "click(1,T)");
    EXPECT_EQ(buttonClicks, 0) << "the label has no click handler and the click does not travel to its parent";

    // Without the label the button is the first other result.
    Object::Destroy(label);
    // The label is gone before the next tap, and the same relay now reaches the button without any
    // new setting.
    Frames(1);
    Tap(150, 140);
    EXPECT_EQ(buttonClicks, 1);
    Tap(150, 140);
    EXPECT_EQ(buttonClicks, 2);
}

TEST_F(TouchTriggerTest, AClickFromAScriptMadeEventIsHandedOnOnceNotBackToTheRelay) {
    TouchTrigger* relay = Relay();
    relay->setIsSwallow(false);
    relay->setLuaCallback(Rec("click"), Value("'T'"));
    // No frame has run since the relay was created, so the canvas is brought up to date by hand
    // before the relay looks for what lies under the point.
    UI::Canvas::UpdateAll(false);
    auto e = std::make_shared<UI::PointerEventData>();  // no raycast of its own
    e->position = {150, 140};
    // Calls the handler directly, past the event system. A click handed back to the relay itself
    // would show up as a second recorded call.
    relay->OnPointerClick(e);
    EXPECT_EQ(Calls(), "click(1,T)");
    EXPECT_EQ(buttonClicks, 1);
}

TEST_F(TouchTriggerTest, StackedRelaysThatDoNotSwallowHandAClickToEachObjectOnce) {
    // A panel and a card inside it, both relays that do not swallow, the card's label on
    // top; a third relay further down in the three-relay cases. Each relay reports every
    // click it gets; a click handed on reaches each object once, so one tap ends.
    const struct {
        const char* what;
        int relays;
        bool doubleClick;
        const char* calls;  // after the tap and the double-click delay
    } cases[] = {
        {"two relays", 2, false, "click(1,card) click(1,panel)"},
        {"three relays", 3, false, "click(1,card) click(1,panel) click(1,base)"},
        {"two relays with double click", 2, true, "click(1,card) click(1,panel)"},
        {"three relays with double click", 3, true, "click(1,card) click(1,panel) click(1,base)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GameObject*> made;
        auto relayOn = [&](GameObject* go, const char* name) {
            go->AddComponent<UI::ClickArea>();
            auto* r = go->AddComponent<TouchTrigger>();
            r->setIsSwallow(false);
            r->setLuaCallback(Rec("click"), Value(std::string("'") + name + "'"));
            if (c.doubleClick) r->setLuaDoubleClick(Rec("double"), Value(std::string("'") + name + "'"));
        };
        if (c.relays == 3) {
            GameObject* base = Element("base", 500, 100, 300, 300);
            relayOn(base, "base");
            made.push_back(base);
        }
        GameObject* panel = Element("panel", 500, 100, 300, 300);
        relayOn(panel, "panel");
        GameObject* card = Element("card", 10, 10, 200, 200, panel);
        relayOn(card, "card");
        GameObject* label = Element("label", 0, 0, 200, 200, card);
        label->AddComponent<UI::ClickArea>();
        made.push_back(panel);

        Tap(550, 150);
        Seconds(2);  // with double click: every waiting click reported, and nothing after
        EXPECT_EQ(Calls(), c.calls);
        Seconds(2);
        EXPECT_EQ(Calls(), "") << "no phantom click later";
        for (GameObject* go : made) Object::Destroy(go);
        Frames(1);
    }
}

TEST_F(TouchTriggerTest, TheDoubleClickWindowIsAQuarterSecondOfGameTime) {
    // Frames of 1/30 s: the second tap is handled 7 frames (0.233 s) or 8 frames (0.267 s)
    // after the first. Pointer events run before the frame's delayed calls, yet 0.267 s is
    // two clicks.
    const struct {
        int framesBetween;
        const char* atSecondTap;
        const char* after;
    } cases[] = {
        {6, "double(1,T)", ""},
        {7, "click(1,T)", "click(1,T)"},
    };
    TouchTrigger* relay = Relay();
    relay->setLuaCallback(Rec("click"), Value("'T'"));
    relay->setLuaDoubleClick(Rec("double"), Value("'T'"));
    for (const auto& c : cases) {
        Tap(150, 140);
        Frames(c.framesBetween);
        EXPECT_EQ(Calls(), "") << c.framesBetween;
        Tap(150, 140);
        EXPECT_EQ(Calls(), c.atSecondTap) << c.framesBetween;
        Seconds(0.5);
        EXPECT_EQ(Calls(), c.after) << c.framesBetween;
    }
}

TEST_F(TouchTriggerTest, PointerDownAndUpAreNeverHandedOn) {
    // Sits on the same element as the button, so it would see a down or up that the relay let
    // through.
    auto* underneath = below->AddComponent<PointerRecorder>();
    TouchTrigger* relay = Relay();
    relay->setIsSwallow(false);
    relay->setLuaCallback(Rec("click"), Value("'T'"), Rec("down"), Rec("up"));
    Tap(150, 140);
    EXPECT_EQ(Calls(), "down(1,T) up(1,T) click(1,T)");
    EXPECT_EQ(underneath->events, std::vector<std::string>{"click"});
}

TEST_F(TouchTriggerTest, TheLastSetterDecidesCallbacksAndTarget) {
    TouchTrigger* relay = Relay();
    relay->setLuaCallback(Rec("click"), Value("'t1'"), Rec("down"), Rec("up"));
    // Leaving out the down and up callbacks clears them; the earlier ones are not kept.
    relay->setLuaCallback(Rec("click"), Value("'t1'"));
    Tap(150, 140);
    EXPECT_EQ(Calls(), "click(1,t1)") << "the down and up callbacks are gone";

    relay->setLuaCallback(Rec("click"), Value("'t1'"), Rec("down"), Rec("up"));
    // The target is shared by all callbacks: the one given here replaces 't1' for down and up as
    // well.
    relay->setLuaDoubleClick(Rec("double"), Value("'t2'"));
    Tap(150, 140);
    Tap(150, 140);
    // Down and up are reported at once for both taps. Only the click waits, and the second tap
    // turns the two clicks into one double click.
    EXPECT_EQ(Calls(), "down(1,t2) up(1,t2) down(1,t2) up(1,t2) double(1,t2)");
}

TEST_F(TouchTriggerTest, OnDestoryWhileAClickWaitsDropsIt) {
    TouchTrigger* relay = Relay();
    relay->setIsSwallow(false);
    relay->setLuaCallback(Rec("click"), Value("'T'"), Rec("down"), Rec("up"));
    relay->setLuaDoubleClick(Rec("double"), Value("'T'"));
    Tap(150, 140);
    EXPECT_EQ(Calls(), "down(1,T) up(1,T)");
    relay->OnDestory();
    // The waiting click is a delayed call by the name clickHandler; OnDestory has to cancel it, or
    // it would fire after the callbacks are released.
    EXPECT_FALSE(relay->IsInvoking("clickHandler"));
    Seconds(0.5);
    EXPECT_EQ(buttonClicks, 0) << "the waiting click was not handed on either";
    Tap(150, 140);
    EXPECT_EQ(Calls(), "") << "every callback was released";
    EXPECT_EQ(buttonClicks, 1) << "a later click is still handed on: not swallowing is a setting, not a callback";
    EXPECT_TRUE(relay->_target.isNil());
}

TEST_F(TouchTriggerTest, DestroyingTheElementEndsAWaitingClickSilently) {
    TouchTrigger* relay = Relay();
    relay->setLuaCallback(Rec("click"), Value("'T'"));
    relay->setLuaDoubleClick(Rec("double"), Value("'T'"));
    Tap(150, 140);
    // The element goes away during the wait. The delayed click must end with it and not call into
    // the script later.
    Object::Destroy(relay->gameObject());
    Seconds(0.5);
    EXPECT_EQ(Calls(), "");
}

TEST_F(TouchTriggerTest, ACallbackThatRaisesIsReportedWithItsTracebackAndTheNextEventStillArrives) {
    // Must exist before the tap, since it has to be listening when the error is reported.
    QuillTest::ConsoleCapture console;
    TouchTrigger* relay = Relay();
    // The down callback raises an error. The click of the same tap has to arrive all the same.
    relay->setLuaCallback(Rec("click"), Value("'T'"), Function("function() error('down broke') end"));
    Tap(150, 140);
    EXPECT_EQ(Calls(), "click(1,T)");
    ASSERT_TRUE(console.Contains("down broke"));
    bool traced = false;
    // Looks at the message that carries the error text; "stack traceback" is the heading Lua puts
    // on its tracebacks.
    for (const auto& m : console.messages())
        if (m.text.find("down broke") != std::string::npos) traced = m.stackTrace.find("stack traceback") != std::string::npos;
    EXPECT_TRUE(traced);
}

TEST_F(TouchTriggerTest, DragTriggerRelaysBeginDragPastTenPixelsThenEveryMoveAndTheEnd) {
    auto* relay = Relay<DragTrigger>();
    relay->setParamStyle(1);
    // The two empty arguments are the down and up callbacks, which come before begin, drag and
    // end.
    relay->setLuaCallback(Rec("click"), Value("'T'"), {}, {}, Rec("begin"), Rec("drag"), Rec("end"));
    Input::InjectTouchDown(150, 140);
    Input::InjectTouchMove(155, 140);  // 5 pixels: not a drag yet
    Frames(1);
    EXPECT_EQ(Calls(), "");
    // 162 - 150 is 12 pixels, past the limit of ten. This one move gives both the begin and the
    // first drag, at 162 and not at the press point.
    Input::InjectTouchMove(162, 140);
    Input::InjectTouchMove(170, 140);
    Input::InjectTouchUp(170, 140);
    Frames(1);
    // All three touches are handled in one frame, in order. The release gives a click too, ahead
    // of the end of the drag.
    EXPECT_EQ(Calls(), "begin(1,T,162,140) drag(1,T,162,140) drag(1,T,170,140) click(1,T,170,140) end(1,T,170,140)");

    relay->OnDestory();
    Input::InjectTouchDown(150, 140);
    // A move of 30 pixels would begin a drag if the callbacks were still set.
    Input::InjectTouchMove(180, 140);
    Input::InjectTouchUp(180, 140);
    Frames(1);
    EXPECT_EQ(Calls(), "") << "OnDestory released the drag callbacks too";
}

}  // namespace
