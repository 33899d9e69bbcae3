// UIScrollContent, UIScrollView, TouchIgnore and ClickArea on a real canvas.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollRect.h"
#include "support/ConsoleCapture.h"
#include "ui/ClickArea.h"
#include "ui/TouchIgnore.h"
#include "ui/UIScrollContent.h"
#include "ui/UIScrollView.h"

using namespace VellumEngine;
using GameLib::ui::UIScrollContent;
using GameLib::ui::UIScrollView;

namespace {

class ScrollRelaysTest : public QuillTest::UiFixture {
protected:
    // A view with "Viewport" (300 x 200) and "Viewport/Content" (300 x 100) below it.
    GameObject* View(bool withViewport = true, bool withContent = true) {
        // The flags leave out the lower levels for tests of a missing child. Without a viewport
        // there is no content either, whatever the second flag says.
        GameObject* view = Element("view", 100, 100, 300, 200);
        if (withViewport) {
            GameObject* port = Element("Viewport", 0, 0, 300, 200, view);
            port->AddComponent<UI::ClickArea>();
            // At y 100 in a viewport 200 high, content of height 100 has its top edge on the
            // viewport's top edge.
            if (withContent) Element("Content", 0, 100, 300, 100, port);
        }
        return view;
    }
    // Usable only on objects that already have a RectTransform, as those made by Element do,
    // because the cast is not checked. Inside this class the name hides the engine's Rect type.
    RectTransform* Rect(GameObject* go) { return static_cast<RectTransform*>(go->transform()); }
};

// The element is created 100 high. Going to 120 and 140 reports twice, and setting 140 again
// reports nothing. Going back to 100 is a real change but equals the size at creation, so it is
// not reported either, and 130 then gives the third report.
TEST_F(ScrollRelaysTest, SizeChangesAreReportedAgainstTheRectangleAtCreation) {
    GameObject* content = Element("content", 0, 0, 300, 100);
    auto* relay = content->AddComponent<UIScrollContent>();
    int changes = 0;
    relay->onSizeChange->AddListener([&] { ++changes; });
    const struct {
        float height;
        int changesAfter;
    } steps[] = {{120, 1}, {140, 2}, {140, 2}, {100, 2}, {130, 3}};
    for (const auto& s : steps) {
        Rect(content)->setSizeDelta({300, s.height});
        EXPECT_EQ(changes, s.changesAfter) << "height " << s.height;
    }
}

TEST_F(ScrollRelaysTest, PositionChangesBelowOneHundredThousandthAreNotReported) {
    GameObject* content = Element("content", 0, 0, 300, 100);
    auto* relay = content->AddComponent<UIScrollContent>();
    relay->onPositionChange = Rec("moved");
    // A frame passes before the first step, so that placing the element is not mistaken for one of
    // the moves below.
    Frames(1);
    const struct {
        float dx;
        const char* calls;
    } steps[] = {{0.000001f, ""}, {0.001f, "moved()"}, {0, ""}};
    for (const auto& s : steps) {
        // Each step starts from where the last one left the element. The final step moves by 0 and
        // shows that a move already reported is not reported again in the next frame.
        Vector3 p = content->transform()->localPosition();
        content->transform()->setLocalPosition({p.x + s.dx, p.y, p.z});
        Frames(1);
        EXPECT_EQ(Calls(), s.calls) << "moved by " << s.dx;
    }
}

// While no callback is set, the relay must not take the new position as seen. The two frames in
// between would otherwise swallow the move, and setting the callback later would report nothing.
TEST_F(ScrollRelaysTest, AMoveMadeBeforeTheCallbackIsSetIsReportedOnceItIs) {
    GameObject* content = Element("content", 0, 0, 300, 100);
    auto* relay = content->AddComponent<UIScrollContent>();
    Rect(content)->setAnchoredPosition({0, 40});
    Frames(2);
    relay->onPositionChange = Rec("moved");
    Frames(1);
    EXPECT_EQ(Calls(), "moved()");
    Frames(2);
    // Once the move has been reported the new position is the reference, so further frames stay
    // quiet.
    EXPECT_EQ(Calls(), "");
}

TEST_F(ScrollRelaysTest, AFreshScrollViewDoesNotScroll) {
    GameObject* view = View();
    auto* sv = view->AddComponent<UIScrollView>();
    // The view finds its children by name when it is added and puts the ScrollRect on the
    // viewport, not on its own object.
    UI::ScrollRect* scroll = sv->_scrollRect.get();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->gameObject()->name(), "Viewport");
    EXPECT_FALSE(scroll->vertical);
    EXPECT_FALSE(scroll->horizontal);
    EXPECT_FLOAT_EQ(scroll->decelerationRate, 0.1f);
    ASSERT_NE(sv->_content.get(), nullptr);
    EXPECT_EQ(sv->_content->gameObject()->name(), "Content");
    EXPECT_EQ(scroll->content(), sv->_contentRect.get());

    RectTransform* content = sv->_contentRect.get();
    Vector2 before = content->anchoredPosition();
    Input::InjectTouchDown(200, 200);
    // The finger goes sideways as well as up, so this drag would show scrolling on either axis.
    // The frames after the release give leftover speed time to show too.
    for (int y = 210; y <= 280; y += 10) Input::InjectTouchMove(230, float(y));
    Input::InjectTouchUp(230, 280);
    Frames(5);
    EXPECT_EQ(content->anchoredPosition(), before);

    // Once turned on, the same drag moves the content (as far as the bounds let it).
    // Content taller than the viewport, its top at the viewport's top.
    content->setSizeDelta({300, 600});
    // The content now reaches from -400 to 200, with 400 units hidden below the 200 high viewport.
    // That leaves room to follow the finger upwards, which the earlier content of height 100 did
    // not have.
    content->setAnchoredPosition({0, -400});
    before = content->anchoredPosition();
    scroll->vertical = true;
    Input::InjectTouchDown(200, 200);
    for (int y = 210; y <= 280; y += 10) Input::InjectTouchMove(200, float(y));
    Input::InjectTouchUp(200, 280);
    Frames(1);
    EXPECT_GT(content->anchoredPosition().y, before.y);
    EXPECT_FLOAT_EQ(content->anchoredPosition().x, before.x);
}

// The lookups run in order and the first missing child ends the setup. What was done before it
// stays in place: without a viewport there is no ScrollRect, and without content there is one that
// has nothing to scroll.
TEST_F(ScrollRelaysTest, AScrollViewWithoutItsChildrenFailsAtTheMissingOne) {
    QuillTest::ConsoleCapture console;
    GameObject* bare = View(false);
    auto* sv = bare->AddComponent<UIScrollView>();
    // The closing quote is part of the search text, so this cannot be satisfied by a message about
    // "Viewport/Content".
    EXPECT_TRUE(console.Contains("\"Viewport\""));
    EXPECT_EQ(sv->_scrollRect.get(), nullptr);

    GameObject* noContent = View(true, false);
    auto* sv2 = noContent->AddComponent<UIScrollView>();
    EXPECT_TRUE(console.Contains("\"Viewport/Content\""));
    ASSERT_NE(sv2->_scrollRect.get(), nullptr) << "the steps before the missing lookup are done";
    EXPECT_EQ(sv2->_scrollRect->content(), nullptr);
    EXPECT_EQ(sv2->_content.get(), nullptr);
}

TEST_F(ScrollRelaysTest, TheSizeResponseScrollsOnlyWhereTheContentIsLarger) {
    GameObject* view = View();
    auto* sv = view->AddComponent<UIScrollView>();
    Rect(view->transform()->Find("Viewport")->gameObject())->setSizeDelta({300, 200});
    // Content of 500 in a viewport of 200 is larger, so vertical scrolling is turned on. The
    // widths are both 300, and an equal size does not count as larger.
    sv->_contentRect->setSizeDelta({300, 500});
    // Called directly, so that the response is tested without relying on the content's relay to
    // report the new size.
    sv->OnContentSizeChange();
    EXPECT_TRUE(sv->_scrollRect->vertical);
    EXPECT_FALSE(sv->_scrollRect->horizontal);
}

// The overlay is created after the button and covers the whole screen, so it lies on top at the
// tapped point.
TEST_F(ScrollRelaysTest, TouchIgnoreLetsTouchesThroughToTheButtonUnderneath) {
    GameObject* under = Element("button", 100, 100, 200, 100);
    under->AddComponent<UI::ClickArea>();
    auto* button = under->AddComponent<UI::Button>();
    int clicks = 0;
    button->onClick->AddListener([&] { ++clicks; });
    GameObject* overlay = Element("overlay", 0, 0, 1280, 720);
    overlay->AddComponent<UI::ClickArea>();
    auto* overlayButton = overlay->AddComponent<UI::Button>();
    int overlayClicks = 0;
    overlayButton->onClick->AddListener([&] { ++overlayClicks; });

    Tap(150, 150);
    EXPECT_EQ(overlayClicks, 1) << "without the filter the overlay takes the touch";
    EXPECT_EQ(clicks, 0);

    overlay->AddComponent<Quillbase::TouchIgnore>();
    // A child of the ignored element is let through as well.
    Element("child", 100, 100, 200, 100, overlay)->AddComponent<UI::ClickArea>();
    // The child has no handler of its own, so if it were hit, the click would go up to the
    // overlay's button and make its count 2. The counts are not reset between the taps.
    Tap(150, 150);
    EXPECT_EQ(overlayClicks, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScrollRelaysTest, AClickAreaIsHitWithoutAnImageOrText) {
    GameObject* area = Element("area", 10, 10, 50, 50);
    auto* button = area->AddComponent<UI::Button>();
    int clicks = 0;
    button->onClick->AddListener([&] { ++clicks; });
    Tap(20, 20);
    // A button only handles events and has nothing that a raycast can find. The ClickArea added
    // next supplies that.
    EXPECT_EQ(clicks, 0) << "nothing to hit yet";
    auto* clickArea = area->AddComponent<UI::ClickArea>();
    Tap(20, 20);
    EXPECT_EQ(clicks, 1);
    // This only takes the area out of raycasts. It is still drawn, as the mesh checked below has
    // its four vertices with the flag off.
    clickArea->raycastTarget = false;
    Tap(20, 20);
    EXPECT_EQ(clicks, 1);
    // It fills its rectangle with its colour.
    clickArea->setColor({1, 0, 0, 0.5f});
    Frames(1);
    ASSERT_EQ(clickArea->mesh().vertexCount(), 4);
    // Vertex 2 is the lower-right corner. The pivot is at the lower left, so it lies at the full
    // width, 50, and at height 0.
    EXPECT_EQ(clickArea->mesh().vertex(2).position, (Vector3{50, 0, 0}));
    // Channels are scaled to 255 and rounded: 0.5 * 255 = 127.5 becomes 128, where cutting off
    // would give 127.
    EXPECT_EQ(clickArea->mesh().vertex(0).color, (UI::Color32{255, 0, 0, 128}));
}

}  // namespace
