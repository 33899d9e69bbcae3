// Canvases drawn by the real renderer (headless llvmpipe) over the cameras: graphics in
// draw order, canvases by sorting order, text from the glyph atlas.
#include <gtest/gtest.h>

#include <memory>

#include "engine/GameObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "support/RenderFixture.h"
#include "ui/ClickArea.h"
#include "ui/LinkImageText.h"

using namespace VellumEngine;
using QuillTest::ColorNear;

namespace {
const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1}, kBlack{0, 0, 0, 1};

class CanvasDrawTest : public QuillTest::RenderFixture {
protected:
    // Each canvas is a root object of its own. Tests keep the returned object so that they can
    // change its sorting order later.
    GameObject* MakeCanvas(int order) {
        GameObject* go = GameObject::Create("Canvas");
        go->AddComponent<UI::Canvas>()->sortingOrder = order;
        return go;
    }
    // An element whose lower-left corner is (x, y) on the 160 x 90 screen.
    template <class G>
    G* Make(GameObject* canvas, float x, float y, float w, float h, const Color& color) {
        GameObject* go = GameObject::Create("element");
        // Of gives the object its RectTransform, so it comes before the parenting and the layout
        // calls, which all go through that pointer.
        RectTransform* rt = RectTransform::Of(*go);
        rt->SetParent(canvas->transform(), false);
        rt->setAnchorMin({0, 0});
        rt->setAnchorMax({0, 0});
        // With both anchors and the pivot at zero, the anchored position is the distance from the
        // canvas's lower-left corner to the element's, and sizeDelta is the plain size.
        rt->setPivot({0, 0});
        rt->setSizeDelta({w, h});
        rt->setAnchoredPosition({x, y});
        G* g = go->template AddComponent<G>();
        g->setColor(color);
        return g;
    }
    // All sixteen texels have one colour, so a pixel read from inside the drawn sprite has that
    // colour however the texture is stretched or filtered.
    static std::shared_ptr<Sprite> SolidSprite(const Color& c) {
        auto t = std::make_shared<Texture2D>(4, 4);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) t->SetPixel(i, j, c);
        t->Apply();
        return Sprite::Create(t, {0, 0, 4, 4}, {0.5f, 0.5f});
    }
};

// The red area covers x 10 to 50 and y 10 to 30, the green image x 30 to 70 and y 20 to 50. The
// point (40, 25) lies in both and shows which was drawn last, while (15, 15) and (65, 45) lie in
// one each. The point (75, 25) is level with both but right of the image's edge.
TEST_F(CanvasDrawTest, GraphicsAreDrawnInTheirRectanglesInOrder) {
    GameObject* canvas = MakeCanvas(0);
    Make<UI::ClickArea>(canvas, 10, 10, 40, 20, kRed);
    auto* image = Make<UI::Image>(canvas, 30, 20, 40, 30, kWhite);  // over the red one's right half
    image->sprite = SolidSprite(kGreen);
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 15, 15), kRed);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 40, 25), kGreen) << "drawn later, on top";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 65, 45), kGreen);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 5, 5), kBlack) << "outside every rectangle";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 75, 25), kBlack);
}

// Blue covers 0 to 50 and red 25 to 75 on both axes, so (40, 40) is shared and (60, 60) is red
// alone. The blue canvas is created first, so creation order alone would put red on top.
TEST_F(CanvasDrawTest, AHigherSortingOrderDrawsAboveWhateverTheCreationOrder) {
    GameObject* top = MakeCanvas(5);
    Make<UI::ClickArea>(top, 0, 0, 50, 50, kBlue);
    GameObject* bottom = MakeCanvas(1);
    Make<UI::ClickArea>(bottom, 25, 25, 50, 50, kRed);
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 40, 40), kBlue);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 60, 60), kRed);
    // Order 0 is now below the other canvas's 1. The next frame must show red at the shared point,
    // so the order may not be fixed when a canvas is created.
    top->GetComponent<UI::Canvas>()->sortingOrder = 0;
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 40, 40), kRed);
}

// Switches off the object first and then only the component, with the object active again, so that
// each switch is tested without the other.
TEST_F(CanvasDrawTest, InactiveAndDisabledGraphicsAreNotDrawn) {
    GameObject* canvas = MakeCanvas(0);
    auto* a = Make<UI::ClickArea>(canvas, 0, 0, 80, 80, kRed);
    a->gameObject()->SetActive(false);
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 40, 40), kBlack);
    a->gameObject()->SetActive(true);
    a->setEnabled(false);
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 40, 40), kBlack);
}

TEST_F(CanvasDrawTest, TextAndItsLinkUnderlineMatchTheGoldenImage) {
    GameObject* canvas = MakeCanvas(0);
    // A white ground under the black text lets the check at the end tell the underline from the
    // background by brightness.
    Make<UI::ClickArea>(canvas, 0, 0, 160, 90, kWhite);
    auto* text = Make<GameLib::ui::LinkImageText>(canvas, 4, 4, 152, 82, kBlack);
    text->setFontSize(16);
    text->setText("Go to <a href=shop u=1>Shop</a> now\n<color=#ff0000>red</color> <b>bold</b> \xe4\xb8\xad");
    Frames(1);
    auto screen = Read(nullptr);
    EXPECT_TRUE(MatchesGolden(*screen, "ui_link_text", 8));
    // The underline runs below "Shop": a dark bar under the middle of its box.
    const Rect box = text->m_HrefInfos.at(0).boxes.at(0);
    // Boxes are in the text's local coordinates, so its offset of 4 is added to reach screen
    // pixels. One unit below the box lies within the underline, which starts two units below it.
    float x = 4 + box.x + box.width / 2, y = 4 + box.y - 1;
    Color under = PixelOf(nullptr, int(x), int(y));
    // The white ground has a red value of 1 and the black underline 0, so anything under one half
    // means that the bar was drawn.
    EXPECT_LT(under.r, 0.5f);
}

}  // namespace
