// Rect transforms and canvases: layout from anchors, change notifications, screen fitting.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;

namespace {

// Counts the notifications that reach its own object. Tests add it after the setup is done, so
// that the setup is not counted.
class DimensionCounter : public Behaviour {
public:
    int changes = 0;
    void OnRectTransformDimensionsChange() override { ++changes; }
};

class RectTransformTest : public QuillTest::EngineFixture {
protected:
    RectTransform* Parent() {
        GameObject* p = GameObject::Create("parent");
        RectTransform* rt = RectTransform::Of(*p);
        rt->setSizeDelta({400, 200});  // rect -200..200 x -100..100
        return rt;
    }
    // Parented without keeping the world position, so the child's layout values are taken relative
    // to the parent from the start.
    RectTransform* Child(RectTransform* parent) {
        GameObject* c = GameObject::Create("child");
        RectTransform* rt = RectTransform::Of(*c);
        rt->SetParent(parent, false);
        return rt;
    }
};

// The rectangle is given relative to the element's own pivot, the local position relative to the
// parent's. In the second row the anchor is the parent's lower-left corner (-200, -100), and the
// offset (10, 20) gives (-190, -80). In the fourth the anchors span the parent, so sizeDelta is
// added to its size: 400 - 20 = 380 and 200 - 10 = 190. In the fifth the anchors lie on the top
// edge at y 100, the offset of -5 gives 95, and a pivot at the top puts the rectangle from -30 to
// 0.
TEST_F(RectTransformTest, AnchorsPivotAndSizeDeltaPlaceTheRectangle) {
    const struct {
        Vector2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
        Rect rect;
        Vector2 local;
    } cases[] = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {-50, -25, 100, 50}, {0, 0}},
        {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {0, 0, 100, 50}, {-190, -80}},
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-200, -100, 400, 200}, {0, 0}},
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {-190, -95, 380, 190}, {0, 0}},
        {{0, 1}, {1, 1}, {0.5f, 1}, {0, -5}, {0, 30}, {-200, -30, 400, 30}, {0, 95}},
        {{1, 0}, {1, 0}, {1, 0}, {-10, 10}, {50, 50}, {-50, 0, 50, 50}, {190, -90}},
    };
    RectTransform* parent = Parent();
    for (const auto& c : cases) {
        // A fresh child for each row, so that no value is carried over from the row before.
        RectTransform* rt = Child(parent);
        rt->setAnchorMin(c.anchorMin);
        rt->setAnchorMax(c.anchorMax);
        rt->setPivot(c.pivot);
        rt->setSizeDelta(c.sizeDelta);
        rt->setAnchoredPosition(c.anchored);
        EXPECT_EQ(rt->rect(), c.rect);
        EXPECT_FLOAT_EQ(rt->localPosition().x, c.local.x);
        EXPECT_FLOAT_EQ(rt->localPosition().y, c.local.y);
        // Setting the local position moves the anchored position with it.
        rt->setLocalPosition({c.local.x + 3, c.local.y - 4, 0});
        // Anchors, pivot and size are unchanged, so the anchored position must move by the same 3
        // and -4. The two differ in size and sign, so swapped axes would show.
        EXPECT_FLOAT_EQ(rt->anchoredPosition().x, c.anchored.x + 3);
        EXPECT_FLOAT_EQ(rt->anchoredPosition().y, c.anchored.y - 4);
    }
}

TEST_F(RectTransformTest, BehavioursHearOfEachDimensionChangeOnce) {
    RectTransform* parent = Parent();
    RectTransform* stretched = Child(parent);
    stretched->Stretch();
    auto* own = stretched->gameObject()->AddComponent<DimensionCounter>();
    // Setting the values that are already there must not count as a change, and neither must a
    // move that keeps the size.
    stretched->setSizeDelta({0, 0});  // no change
    EXPECT_EQ(own->changes, 0);
    stretched->setAnchoredPosition({5, 5});  // moves, same size
    EXPECT_EQ(own->changes, 0);
    // The anchors span the parent, so growing it from 400 to 500 widens the child by 100 although
    // none of the child's own values is set. One change of the parent must give one notification,
    // not one for each axis.
    parent->setSizeDelta({500, 200});  // the stretched child grows with its parent
    EXPECT_EQ(own->changes, 1);
    // The size stays the same, but the rectangle is measured from the pivot, so its corners change
    // and this counts as a dimension change.
    stretched->setPivot({0, 0});
    EXPECT_EQ(own->changes, 2);
}

TEST_F(RectTransformTest, AUIElementKeepsItsPlaceInTheHierarchyWhenItGetsARectTransform) {
    GameObject* root = GameObject::Create("root");
    GameObject* middle = GameObject::Create("middle");
    GameObject* leaf = GameObject::Create("leaf");
    middle->transform()->SetParent(root->transform(), false);
    leaf->transform()->SetParent(middle->transform(), false);
    middle->transform()->setLocalPosition({1, 2, 3});
    // The object in the middle of the chain is converted because it has links both ways. The
    // parent's child entry and the leaf's parent must both lead to the new transform. A transform
    // pointer taken before this call should not be used after it, which is why the checks ask the
    // objects again.
    RectTransform* rt = RectTransform::Of(*middle);
    EXPECT_EQ(middle->transform(), rt);
    EXPECT_EQ(rt->parent(), root->transform());
    EXPECT_EQ(root->transform()->GetChild(0), rt);
    EXPECT_EQ(leaf->transform()->parent(), rt);
    EXPECT_EQ(root->transform()->Find("middle/leaf"), leaf->transform());
    // A second call must return the existing transform and not build another one.
    EXPECT_EQ(RectTransform::Of(*middle), rt) << "once";
}

TEST_F(RectTransformTest, AWorldPositionAndACloneKeepTheAnchoredPositionInStep) {
    RectTransform* parent = Parent();
    RectTransform* rt = Child(parent);
    rt->setAnchorMin({0, 0});
    rt->setAnchorMax({0, 0});
    rt->setAnchoredPosition({30, 40});
    parent->setPosition({500, 300, 0});
    // The parent is 400 x 200 around (500, 300), so its lower-left corner is at (300, 200) in the
    // world. Setting a world position has to work back to the anchored one: 520 - 300 = 220 and
    // 310 - 200 = 110.
    rt->setPosition({520, 310, 0});  // local (20, 10): 220, 110 from the lower-left anchor
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 220);
    EXPECT_FLOAT_EQ(rt->anchoredPosition().y, 110);

    GameObject* copy = Object::Instantiate(parent->gameObject());
    // Children are handed out as plain transforms, so the cast also checks that the copy's child
    // kept its type. The assertion stops the test before a null pointer is used.
    auto* copied = dynamic_cast<RectTransform*>(copy->transform()->GetChild(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->anchoredPosition(), rt->anchoredPosition());
    // Both positions are compared because they describe the same place in two ways. A clone that
    // copied only one would jump at its next layout.
    EXPECT_EQ(copied->localPosition(), rt->localPosition());
    EXPECT_EQ(copied->rect(), rt->rect());
    EXPECT_EQ(copied->anchorMin(), rt->anchorMin());
}

TEST_F(RectTransformTest, ARootCanvasCoversTheScreenAtItsScaleFactor) {
    // Both axes give the same ratio, 1920 / 1280 = 1080 / 720 = 1.5, so the expected factor does
    // not depend on which axis the scaler goes by.
    Screen::SetResolution(1920, 1080);
    GameObject* go = GameObject::Create("canvas");
    auto* canvas = go->AddComponent<UI::Canvas>();
    auto* scaler = go->AddComponent<UI::CanvasScaler>();
    scaler->referenceResolution = {1280, 720};
    // Applies the resolution and the scaler's settings at once, without running a frame.
    canvas->Refresh();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.5f);
    auto* rt = static_cast<RectTransform*>(go->transform());
    // The rectangle is in canvas units, the screen size divided by the factor: 1920 / 1.5 = 1280.
    // Only when transformed to the world do its corners come out in pixels again.
    EXPECT_FLOAT_EQ(rt->rect().width, 1280);
    EXPECT_FLOAT_EQ(rt->rect().height, 720);
    // A corner of the canvas is the corner of the screen.
    Vector3 corner = rt->TransformPoint({rt->rect().x + rt->rect().width, rt->rect().y + rt->rect().height, 0});
    EXPECT_FLOAT_EQ(corner.x, 1920);
    EXPECT_FLOAT_EQ(corner.y, 1080);
    // The resolution is shared by the whole process, so it is set back for the tests that follow.
    // The checks above do not end the test when they fail, so this line is still reached.
    Screen::SetResolution(1280, 720);
}

}  // namespace
