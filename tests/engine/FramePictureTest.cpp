// Headless frames drawn only when their picture is wanted: what a reader gets equals what
// drawing every frame gives, and what scripts observe runs in every frame, drawn or not.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "support/RenderFixture.h"

using namespace VellumEngine;
using QuillTest::ColorNear;

namespace {
const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kBack{0.1f, 0.2f, 0.3f, 1};

// Moves its object 10 pixels to the right every frame.
class Mover : public Behaviour {
public:
    void Update() override { transform()->setPosition(transform()->position() + Vector3{0.1f, 0, 0}); }
};

// Reads one screen pixel in every Update, as a script capturing the screen would.
class ScreenReader : public Behaviour {
public:
    std::vector<Color> seen;
    void Update() override { seen.push_back(QuillTest::RenderFixture::PixelOf(nullptr, 40, 45)); }
};

class VisibilityListener : public Behaviour {
public:
    std::vector<std::string> heard;
    void OnBecameVisible() override { heard.push_back("visible"); }
    void OnBecameInvisible() override { heard.push_back("invisible"); }
};

// Counts its state steps and its drawings.
class CountingHook : public Behaviour {
public:
    int steps = 0, drawings = 0;
    bool HasImageHook() const override { return true; }
    void UpdateImageHook() override { ++steps; }
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
        ++drawings;
        Graphics::Blit(source, destination);
    }
};

class FramePictureTest : public QuillTest::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        FrameRenderer::SetDrawEveryFrame(false);
    }
    void TearDown() override {
        FrameRenderer::SetDrawEveryFrame(true);
        RenderFixture::TearDown();
    }
    Camera* MakeCamera(RenderTexture* target = nullptr) {
        GameObject* go = GameObject::Create("Camera");
        go->transform()->setPosition({0, 0, -10});
        auto* c = go->AddComponent<Camera>();
        c->orthographic = true;
        c->orthographicSize = 0.45f;
        c->clearFlags = CameraClearFlags::SolidColor;
        c->backgroundColor = kBack;
        c->setTargetTexture(target);
        return c;
    }
    SpriteRenderer* MakeSprite(const Color& color, float x, float y, int order = 0) {
        auto texture = std::make_shared<Texture2D>(20, 20);
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) texture->SetPixel(i, j, color);
        GameObject* go = GameObject::Create("Sprite");
        go->transform()->setPosition({x, y, 0});
        auto* r = go->AddComponent<SpriteRenderer>();
        r->sprite = Sprite::Create(texture, Rect{0, 0, 20, 20}, Vector2{0.5f, 0.5f});
        r->sortingOrder = order;
        return r;
    }
};
}  // namespace

TEST_F(FramePictureTest, UndrawnFramesAreDrawnForTheirReaderAndMatchTheGoldenPicture) {
    MakeCamera()->cullingMask = ~(1 << 8);
    MakeSprite(kRed, -0.5f, 0);
    MakeSprite(kGreen, 0, 0);
    MakeSprite(kBlue, 0.1f, 0.1f, 1);
    auto before = FrameRenderer::drawnFrames();
    Frames(5);
    EXPECT_EQ(FrameRenderer::drawnFrames(), before) << "nobody read these frames";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 30, 45), kRed);  // the read draws the last frame
    EXPECT_EQ(FrameRenderer::drawnFrames(), before + 1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 85, 50), kBlue);
    EXPECT_EQ(FrameRenderer::drawnFrames(), before + 1) << "a second read of the same frame draws nothing";
}

TEST_F(FramePictureTest, AReaderOfEveryFrameSeesWhatDrawingEveryFrameShows) {
    // A sprite moving through the probed pixel; a reader in Update sees the last frame.
    std::vector<Color> seen[2];
    for (bool every : {true, false}) {
        FrameRenderer::SetDrawEveryFrame(every);
        MakeCamera();
        MakeSprite(kRed, -0.9f, 0)->gameObject()->AddComponent<Mover>();
        auto* reader = GameObject::Create("Reader")->AddComponent<ScreenReader>();
        Frames(12);
        seen[every ? 0 : 1] = reader->seen;
        Engine::Instance().Reset();
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    // The first read of the undrawn run draws the frame then; from there on, frames are
    // drawn in their own rendering phase and reads match exactly.
    int reds = 0;
    for (size_t i = 1; i < seen[0].size(); ++i) {
        EXPECT_PRED_FORMAT2(ColorNear, seen[1][i], seen[0][i]) << "read " << i;
        reds += seen[0][i].r > 0.9f;
    }
    EXPECT_GT(reds, 0) << "the sprite passed the probe";
    EXPECT_LT(reds, int(seen[0].size()) - 1) << "and moved on";
}

TEST_F(FramePictureTest, VisibilityAndImageHookStateRunInFramesThatAreNotDrawn) {
    std::vector<std::string> heard[2];
    int steps[2] = {}, drawings[2] = {};
    for (bool every : {true, false}) {
        FrameRenderer::SetDrawEveryFrame(every);
        auto* hook = MakeCamera()->gameObject()->AddComponent<CountingHook>();
        auto* sprite = MakeSprite(kRed, 0.3f, 0);
        sprite->gameObject()->AddComponent<Mover>();  // leaves the view after a few frames
        auto* listener = sprite->gameObject()->AddComponent<VisibilityListener>();
        Frames(12);
        heard[every ? 0 : 1] = listener->heard;
        steps[every ? 0 : 1] = hook->steps, drawings[every ? 0 : 1] = hook->drawings;
        Engine::Instance().Reset();
    }
    EXPECT_EQ(heard[0], (std::vector<std::string>{"visible", "invisible"}));
    EXPECT_EQ(heard[1], heard[0]);
    EXPECT_EQ(steps[0], 12);
    EXPECT_EQ(steps[1], 12) << "the hook's state steps in every frame";
    EXPECT_EQ(drawings[0], 12);
    EXPECT_EQ(drawings[1], 0) << "and nothing is drawn";
}

TEST_F(FramePictureTest, ReadsOfACamerasTextureDrawItAndACaptureDrawsOnlyItsCamera) {
    auto target = std::make_shared<RenderTexture>(160, 90, 24);
    Camera* first = MakeCamera(target.get());
    MakeSprite(kGreen, 0, 0);
    Frames(3);
    auto before = FrameRenderer::drawnFrames();
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 80, 45), kGreen);
    EXPECT_EQ(FrameRenderer::drawnFrames(), before + 1);

    // A capture: a camera pointed at a texture of the script's, rendered and read back.
    first->gameObject()->SetActive(false);
    Frames(3);
    before = FrameRenderer::drawnFrames();
    auto capture = std::make_shared<RenderTexture>(160, 90);
    Camera* other = MakeCamera(capture.get());
    other->backgroundColor = kRed;
    MakeSprite(kBlue, -0.6f, 0);
    other->Render();
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(capture.get(), 5, 5), kRed);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(capture.get(), 20, 45), kBlue);
    EXPECT_EQ(FrameRenderer::drawnFrames(), before) << "the capture drew its camera alone";

    // With another camera drawing into a texture that the captured scene may show, that
    // texture is brought up to date first.
    first->gameObject()->SetActive(true);
    Frames(1);
    other->Render();
    EXPECT_EQ(FrameRenderer::drawnFrames(), before + 1);
    EXPECT_TRUE(target->drawnSinceSkip());
}
