// Canvases drawn by the real renderer (headless llvmpipe) over the cameras: graphics in
// draw order, canvases by sorting order, text from the glyph atlas.
#include <gtest/gtest.h>

#include <memory>

#include "engine/GameObject.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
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
    GameObject* MakeCanvas(int order) {
        GameObject* go = GameObject::Create("Canvas");
        go->AddComponent<UI::Canvas>()->sortingOrder = order;
        return go;
    }
    // An element whose lower-left corner is (x, y) on the 160 x 90 screen.
    template <class G>
    G* Make(GameObject* canvas, float x, float y, float w, float h, const Color& color) {
        GameObject* go = GameObject::Create("element");
        RectTransform* rt = RectTransform::Of(*go);
        rt->SetParent(canvas->transform(), false);
        rt->setAnchorMin({0, 0});
        rt->setAnchorMax({0, 0});
        rt->setPivot({0, 0});
        rt->setSizeDelta({w, h});
        rt->setAnchoredPosition({x, y});
        G* g = go->template AddComponent<G>();
        g->setColor(color);
        return g;
    }
    // A child element of parent whose lower-left corner is (x, y) of the parent's.
    template <class G>
    G* Child(Component* parent, float x, float y, float w, float h, const Color& color) {
        G* g = Make<G>(parent->gameObject(), x, y, w, h, color);
        return g;
    }
    // A white disc on transparent pixels, 32 x 32.
    static std::shared_ptr<Sprite> DiscSprite() {
        auto t = std::make_shared<Texture2D>(32, 32);
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) {
                float dx = float(i) + 0.5f - 16, dy = float(j) + 0.5f - 16;
                t->SetPixel(i, j, dx * dx + dy * dy <= 16 * 16 ? Color{1, 1, 1, 1} : Color{1, 1, 1, 0});
            }
        t->Apply();
        return Sprite::Create(t, {0, 0, 32, 32}, {0.5f, 0.5f});
    }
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

TEST_F(CanvasDrawTest, ARectMaskClipsItsChildrenAndNestedMasksIntersect) {
    GameObject* canvas = MakeCanvas(0);
    auto* view = Make<UI::ClickArea>(canvas, 20, 20, 80, 40, {0.2f, 0.2f, 0.2f, 1});
    view->gameObject()->AddComponent<UI::RectMask2D>();
    Child<UI::ClickArea>(view, -20, 10, 200, 20, kRed);  // a row wider than the view
    auto* inner = Child<UI::ClickArea>(view, 40, 10, 60, 40, {0, 0, 0, 0});  // sticks out right and up
    inner->gameObject()->AddComponent<UI::RectMask2D>();
    Child<UI::ClickArea>(inner, -100, -100, 400, 400, kGreen);
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 25, 35), kRed) << "the row inside the view";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 10, 35), kBlack) << "the row left of the view is cut";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 120, 35), kBlack) << "the row right of the view is cut";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 80, 45), kGreen) << "inside both masks";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 105, 45), kBlack) << "inside the inner mask only";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 80, 65), kBlack);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 30, 25), (Color{0.2f, 0.2f, 0.2f, 1})) << "the view's own graphic";
    EXPECT_TRUE(MatchesGolden(*Read(nullptr), "ui_rect_mask", 8));
}

TEST_F(CanvasDrawTest, AMaskClipsToItsGraphicsShapeAndShowsItOnlyWhenAsked) {
    GameObject* canvas = MakeCanvas(0);
    auto* disc = Make<UI::Image>(canvas, 10, 10, 60, 60, {1, 1, 0, 1});
    disc->sprite = DiscSprite();
    auto* mask = disc->gameObject()->AddComponent<UI::Mask>();
    mask->setShowMaskGraphic(false);
    auto* fill = Child<UI::ClickArea>(disc, -10, 30, 200, 60, kBlue);  // the disc's upper half and beyond
    // A second mask inside: a square whose children show only where both shapes are.
    auto* square = Make<UI::Image>(canvas, 100, 10, 50, 50, kWhite);
    square->sprite = DiscSprite();
    square->gameObject()->AddComponent<UI::Mask>();
    auto* box = Child<UI::ClickArea>(square, 10, 10, 60, 60, {0, 0, 0, 1});
    box->gameObject()->AddComponent<UI::RectMask2D>();
    box->gameObject()->AddComponent<UI::Mask>()->setShowMaskGraphic(false);
    Child<UI::ClickArea>(box, -100, -100, 400, 400, kRed);
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 40, 55), kBlue) << "inside the disc";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 13, 67), kBlack) << "a corner of the rectangle, outside the disc";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 100, 60), kBlack) << "outside the mask's rectangle";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 40, 20), kBlack) << "the mask graphic is hidden";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 135, 45), kRed) << "inside both shapes";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 105, 35), kWhite) << "the outer disc shows; the inner mask's rectangle does not reach";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 155, 65), kBlack) << "inside the inner rectangle, outside the outer disc";
    EXPECT_TRUE(MatchesGolden(*Read(nullptr), "ui_mask", 8));

    mask->setShowMaskGraphic(true);
    fill->gameObject()->SetActive(false);
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 40, 40), (Color{1, 1, 0, 1})) << "the disc itself";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 13, 67), kBlack) << "its transparent corner";
}

TEST_F(CanvasDrawTest, ARawImageShowsARenderTextureOrATexturePartByItsUvRect) {
    // Four quadrants: red lower-left, green lower-right, blue upper-left, white upper-right.
    auto quadrants = std::make_shared<Texture2D>(8, 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) quadrants->SetPixel(i, j, j < 4 ? (i < 4 ? kRed : kGreen) : (i < 4 ? kBlue : kWhite));
    quadrants->Apply();
    quadrants->setFilterMode(FilterMode::Point);
    auto target = std::make_shared<RenderTexture>(8, 8);
    Graphics::Blit(quadrants.get(), target.get());

    GameObject* canvas = MakeCanvas(0);
    auto* whole = Make<UI::RawImage>(canvas, 0, 0, 80, 80, kWhite);
    whole->setTexture(target);
    auto* part = Make<UI::RawImage>(canvas, 90, 10, 60, 60, {1, 1, 1, 1});
    part->setTexture(quadrants);
    part->setUvRect({0.5f, 0, 0.5f, 0.5f});  // the green quadrant alone
    auto* tinted = Make<UI::RawImage>(canvas, 150, 70, 10, 10, kRed);  // no texture: its colour
    (void)tinted;
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 20, 20), kRed);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 60, 20), kGreen);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 20, 60), kBlue);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 60, 60), kWhite);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 95, 15), kGreen);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 145, 65), kGreen);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 155, 75), kRed);
    EXPECT_TRUE(MatchesGolden(*Read(nullptr), "ui_raw_image", 8));
}

}  // namespace
