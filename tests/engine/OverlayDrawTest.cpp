// What is drawn over the cameras: the canvases' images and the GUI record's labels.
#include <gtest/gtest.h>

#include "engine/GUI.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "support/RenderFixture.h"

using namespace VellumEngine;
using QuillTest::ColorNear;

namespace {
// Gives the tests a plain white background, against which black ink and blended colours can be
// measured.
class OverlayDrawTest : public QuillTest::RenderFixture {
protected:
    void WhiteCamera() {
        auto* c = GameObject::Create("Camera")->AddComponent<Camera>();
        c->clearFlags = CameraClearFlags::SolidColor;
        c->backgroundColor = Color{1, 1, 1, 1};
    }
};

class Label : public Behaviour {
public:
    std::string text = "FPS: 29.97";
    void OnGUI() override { GUI::Label(Rect{0, 0, 100, 100}, text, GUIStyle{32, {Color{0, 0, 0, 1}}}); }
};

// Dark pixels (the label's ink) in a rectangle of the screen, counted from the top-left.
int InkIn(const Texture2D& screen, int x0, int y0, int x1, int y1) {
    // GetPixel counts rows from the bottom, so y is flipped: on a screen 120 high, y = 0 reads row
    // 119. The right and lower bounds are left out, and red alone is enough to tell black from
    // white.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += screen.GetPixel(x, screen.height() - 1 - y).r < 0.5f;
    return n;
}
}  // namespace

TEST_F(OverlayDrawTest, TheGUILabelIsDrawnFromTheTopLeftWithItsWholeText) {
    Screen::SetResolution(240, 120);
    WhiteCamera();
    GameObject::Create("Label")->AddComponent<Label>();
    Frames(1);
    auto screen = Read(nullptr);
    EXPECT_GT(InkIn(*screen, 0, 0, 100, 40), 150);   // text in the top-left corner
    EXPECT_GT(InkIn(*screen, 100, 0, 240, 40), 100);  // "9.97" runs past the 100-pixel rectangle
    EXPECT_EQ(InkIn(*screen, 200, 0, 240, 120), 0);  // and ends with the text
    EXPECT_EQ(InkIn(*screen, 0, 45, 240, 120), 0);   // one line high
    EXPECT_TRUE(MatchesGolden(*screen, "gui_label", 16));
}

TEST_F(OverlayDrawTest, CanvasImagesCoverTheScreenInSortingOrderOverTheCameras) {
    WhiteCamera();
    auto picture = [](const Color& c) {
        auto t = std::make_shared<Texture2D>(2, 2);
        for (int i = 0; i < 4; ++i) t->SetPixel(i % 2, i / 2, c);
        return Sprite::Create(t, Rect{0, 0, 2, 2}, Vector2{0, 0});
    };
    // The front canvas is created first but has the higher sortingOrder, so creation order cannot
    // produce the expected picture.
    GameObject* front = GameObject::Create("Front");
    front->AddComponent<UI::Canvas>()->sortingOrder = 10;
    GameObject* frontImage = GameObject::Create("Image");
    frontImage->transform()->SetParent(front->transform(), false);
    auto* image = frontImage->AddComponent<UI::Image>();
    image->sprite = picture(Color{1, 0, 0, 1});
    image->setColor(Color{1, 1, 1, 0.5f});
    GameObject* back = GameObject::Create("Back");
    back->AddComponent<UI::Canvas>()->sortingOrder = 1;
    back->AddComponent<UI::Image>()->sprite = picture(Color{0, 0, 1, 1});
    Frames(1);
    // Half of red plus half of blue gives (0.5, 0, 0.5). In the opposite order the opaque blue
    // would hide the red. The extra parentheses keep the commas of the braces from splitting the
    // macro's arguments.
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 40, 40), (Color{0.5f, 0, 0.5f, 1}));  // red at half over blue
    frontImage->SetActive(false);
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 40, 40), (Color{0, 0, 1, 1}));
    back->SetActive(false);
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 40, 40), (Color{1, 1, 1, 1}));
}
