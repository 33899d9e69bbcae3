// Edges of pressing and scrolling: the click-count window at its border, a press whose drag
// a parent takes (a button inside a scroll view), and content exactly as large as its view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/Input.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScrollRect.h"
#include "ui/ClickArea.h"
#include "ui/TouchTrigger.h"
#include "ui/UIScrollView.h"

using namespace VellumEngine;
using GameLib::ui::UIScrollView;
using Quillbase::TouchTrigger;

namespace {

// Writes down the click count of every click that reaches its element.
class ClickCounter : public Behaviour, public UI::PointerClickHandler {
public:
    std::vector<int> counts;
    void OnPointerClick(const UI::PointerEventPtr& e) override { counts.push_back(e->clickCount); }
};

class PressEdgesTest : public QuillTest::UiFixture {
protected:
    RectTransform* Rect(GameObject* go) { return static_cast<RectTransform*>(go->transform()); }
    // A scroll view at (100, 100): "Viewport" 300 x 200, "Viewport/Content" 300 x contentHeight,
    // its top at the viewport's top.
    UIScrollView* ScrollView(float contentHeight) {
        GameObject* view = Element("view", 100, 100, 300, 200);
        GameObject* port = Element("Viewport", 0, 0, 300, 200, view);
        port->AddComponent<UI::ClickArea>();
        Element("Content", 0, 200 - contentHeight, 300, contentHeight, port);
        return view->AddComponent<UIScrollView>();
    }
};

TEST_F(PressEdgesTest, PressesCountUpOnlyWithinThreeTenthsOfASecond) {
    GameObject* target = Element("target", 0, 0, 100, 100);
    target->AddComponent<UI::ClickArea>();
    auto* counter = target->AddComponent<ClickCounter>();
    EXPECT_FLOAT_EQ(UI::EventSystem::current()->doubleClickTime, 0.3f);
    // Frames are 1/30 s; the gap runs from one press to the next.
    const struct {
        int gapFrames;
        int secondCount;
    } cases[] = {
        {2, 2},   // 0.067 s
        {8, 2},   // 0.267 s
        {10, 1},  // 0.333 s
        {13, 1},  // 0.433 s
        {16, 1},  // 0.533 s
    };
    for (const auto& c : cases) {
        Frames(30);  // the previous case's presses lie far behind
        counter->counts.clear();
        Tap(50, 50);
        Frames(c.gapFrames - 1);
        Tap(50, 50);
        EXPECT_EQ(counter->counts, (std::vector<int>{1, c.secondCount})) << "gap of " << c.gapFrames << " frames";
    }
}

TEST_F(PressEdgesTest, AButtonInAScrollViewGetsItsUpWhenTheViewTakesTheDrag) {
    UIScrollView* sv = ScrollView(600);
    sv->_scrollRect->vertical = true;
    GameObject* item = Element("item", 50, 450, 200, 100, sv->_contentRect->gameObject());  // on the screen at y 150..250
    item->AddComponent<UI::ClickArea>();
    auto* relay = item->AddComponent<TouchTrigger>();
    relay->setLuaCallback(Rec("click"), Value("'B'"), Rec("down"), Rec("up"));
    Frames(1);

    // A tap without movement is the button's own.
    Tap(200, 200);
    EXPECT_EQ(Calls(), "down(1,B) up(1,B) click(1,B)");
    Frames(30);

    const float startY = sv->_contentRect->anchoredPosition().y;
    Input::InjectTouchDown(200, 200);
    Frames(1);
    EXPECT_EQ(Calls(), "down(1,B)");
    Input::InjectTouchMove(200, 205);  // within the threshold: still the button's press
    Frames(1);
    EXPECT_EQ(Calls(), "");
    Input::InjectTouchMove(200, 220);  // the view takes the drag: the button's press ends here
    Frames(1);
    EXPECT_EQ(Calls(), "up(1,B)");
    for (int y = 230; y <= 280; y += 10) Input::InjectTouchMove(200, float(y));
    Input::InjectTouchUp(200, 280);
    Frames(1);
    EXPECT_EQ(Calls(), "") << "the up came once, and a dragged press is no click";
    EXPECT_GT(sv->_contentRect->anchoredPosition().y, startY) << "the view scrolled";
}

TEST_F(PressEdgesTest, ContentAsLargeAsItsViewDoesNotScroll) {
    const struct {
        float width, height;
        bool horizontal, vertical;
    } cases[] = {
        {300, 200, false, false},  // exactly the viewport's size
        {299, 199, false, false},
        {301, 200, true, false},
        {300, 201, false, true},
        {300.5f, 200.5f, true, true},
    };
    for (const auto& c : cases) {
        UIScrollView* sv = ScrollView(100);
        sv->_contentRect->setSizeDelta({c.width, c.height});
        sv->OnContentSizeChange();
        EXPECT_EQ(sv->_scrollRect->horizontal, c.horizontal) << c.width << " x " << c.height;
        EXPECT_EQ(sv->_scrollRect->vertical, c.vertical) << c.width << " x " << c.height;
        Object::Destroy(sv->gameObject());
        Frames(1);
    }
}

}  // namespace
