// The blurred screenshot and the camera capture, on the real renderer with the demo
// content's shaders.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/TemporaryTexturePool.h"
#include "engine/render/Texture2D.h"
#include "fx/FxFixture.h"
#include "fx/ScreenShot.h"
#include "support/ConsoleCapture.h"

using namespace VellumEngine;
using Quillbase::ScreenShot;

namespace {
class ScreenShotTest : public QuillTest::ScreenShotFixture {};

// Edge contrast: the brightness step across the centre line of a picture's middle row.
float EdgeContrast(const Texture2D& t) {
    // For an even width x is the first column right of the centre. At 160 columns this compares 79
    // with 80, the last white and the first black one when sharp.
    int y = t.height() / 2, x = t.width() / 2;
    return t.GetPixel(x - 1, y).r - t.GetPixel(x, y).r;
}
}  // namespace

TEST_F(ScreenShotTest, TheChainWorksAtAQuarterThenHalfTheTruncatedSizeWithDiagonalOffsets) {
    // A normal spread, none, and a negative one. The chain must keep its six steps in all three
    // cases, since a spread of 0 does not skip the blur.
    for (float sr : {3.0f, 0.0f, -2.0f}) {
        SCOPED_TRACE("spreadRange " + std::to_string(sr));
        Camera* camera = EdgeScene(1001, 601);
        steps.clear();
        Record();
        auto result = ScreenShot::GenerateBlurBlendColorScreenShot(camera, Color{1, 0, 0, 0.5f}, sr);
        Graphics::SetBlitObserver(nullptr);
        ASSERT_TRUE(result);
        // The sizes are truncated: 1001 / 2 = 500.5 gives 500 and 1001 / 4 = 250.25 gives 250.
        // BlurBackground makes 501 from the same width.
        EXPECT_EQ(result->width(), 500);
        EXPECT_EQ(result->height(), 300);
        EXPECT_EQ(result->depth(), 0);
        EXPECT_EQ(result->filterMode(), FilterMode::Bilinear);
        EXPECT_EQ(result->wrapMode(), TextureWrapMode::Clamp);
        ASSERT_EQ(steps.size(), 6u);
        // A (250 x 150, depth 8) -> B -> A -> B (tint) -> C (500 x 300) -> D -> result.
        const float w = 250, h = 150, c = sr / 500, w2 = 500, h2 = 300, c2 = sr / 1000;
        struct Expect {
            int sw, sh, dw, dh;
            const char* shader;
            Vector4 offset;
        };
        // With a spread of 3, y is 0.006 of 150 rows and x is 0.0036 of 250 columns, 0.9 pixels
        // either way. At double the size the divisor is 1000 and not 500, so the displacement
        // stays at 0.9 pixels.
        const Expect expected[] = {
            {250, 150, 250, 150, "Fx/DiagonalBlur", {c / w * h, c, 0, 0}},
            {250, 150, 250, 150, "Fx/DiagonalBlur", {(sr / -500) / w * h, c, 0, 0}},
            {250, 150, 250, 150, "Fx/BlendColor", {}},
            {250, 150, 500, 300, "Fx/SampleCopy", {}},
            {500, 300, 500, 300, "Fx/DiagonalBlur", {c2 / w2 * h2, c2, 0, 0}},
            {500, 300, 500, 300, "Fx/DiagonalBlur", {(-sr / 1000) / w2 * h2, c2, 0, 0}},
        };
        for (size_t i = 0; i < 6; ++i) {
            const Step& s = steps[i];
            const Expect& e = expected[i];
            EXPECT_EQ((std::vector<int>{s.sourceW, s.sourceH, s.destW, s.destH}), (std::vector<int>{e.sw, e.sh, e.dw, e.dh})) << i;
            EXPECT_EQ(s.shader, e.shader) << i;
            // The tint and the sample step have no offset to check, so their empty entries in the
            // table are not compared.
            if (std::string(e.shader) == "Fx/DiagonalBlur") {
                EXPECT_EQ(s.offset, e.offset) << "step " << i;
            }
        }
        // The two passes run along opposite diagonals: same y, mirrored x.
        EXPECT_EQ(steps[0].offset.x, -steps[1].offset.x);
        if (sr == 0) {
            EXPECT_EQ(steps[4].offset, (Vector4{0, 0, 0, 0}));
        }
        if (sr < 0) {
            EXPECT_LT(steps[0].offset.y, 0);
        }
        EXPECT_EQ(TemporaryTexturePool::Instance().lentCount(), 0);
        Engine::Instance().Reset();
    }
}

TEST_F(ScreenShotTest, TheWorkingTexturesHaveTheirDepthsAndTheCameraEndsOnTheScreen) {
    Camera* camera = EdgeScene(1280, 720);
    auto before = std::make_shared<RenderTexture>(1280, 720, 16);  // the camera's size comes from its target
    camera->setTargetTexture(before.get());
    Record();
    // The spread is left out here, so the default is used. The 1.08 pixels below correspond to 3:
    // 3 / 500 = 0.006, times 180 rows.
    auto result = ScreenShot::GenerateBlurBlendColorScreenShot(camera, Color{0, 0, 0, 0});
    ASSERT_TRUE(result);
    EXPECT_EQ(camera->targetTexture(), nullptr);  // the screen, whatever it was before
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].sourceW, 320);
    EXPECT_EQ(steps[0].destDepth, 0);                                // B
    EXPECT_EQ(steps[1].destDepth, 8);                                // A asked for 8 bits of depth
    EXPECT_FLOAT_EQ(steps[0].offset.y * 180, 1.08f);                 // 1.08 pixels down
    EXPECT_NEAR(steps[0].offset.x * 320, 1.08f, 1e-5);              // and across
    EXPECT_NEAR(steps[4].offset.x * 640, 1.08f, 1e-5);
    // The result is still held at this point and nothing is on loan, so it is not a texture the
    // caller would have to give back to the pool.
    EXPECT_EQ(TemporaryTexturePool::Instance().lentCount(), 0);
    EXPECT_EQ(TemporaryTexturePool::Instance().liveCount(), 4);      // A, B, C, D idle in the pool
}

TEST_F(ScreenShotTest, TheResultIsReallyBlurredAndTinted) {
    Camera* camera = EdgeScene(320, 180);
    Frames(1);
    auto sharp = Read(nullptr);
    // Confirms the sharp picture first, so that the low contrast measured later can be put down to
    // the screenshot's chain.
    ASSERT_NEAR(EdgeContrast(*sharp), 1.0f, 0.01f);
    auto result = ScreenShot::GenerateBlurBlendColorScreenShot(camera, Color{1, 0, 0, 0.5f}, 30.0f);
    ASSERT_TRUE(result);
    auto picture = Read(result.get());
    // The red tint at half strength lifts black to 0.5 and leaves white at 1, so the tint alone
    // gives a step of 0.5. A value under 0.3 therefore needs blur as well.
    EXPECT_LT(EdgeContrast(*picture), 0.3f);
    EXPECT_GT(EdgeContrast(*picture), 0.0f);
    // Far from the edge: white and black, each half-way to red; alpha "_NewAlpha" 1.
    Color white = picture->GetPixel(5, 45), black = picture->GetPixel(155, 45);
    EXPECT_NEAR(white.r, 1.0f, 0.02f);
    EXPECT_NEAR(white.g, 0.5f, 0.02f);
    EXPECT_NEAR(black.r, 0.5f, 0.02f);
    EXPECT_NEAR(black.b, 0.0f, 0.02f);
    EXPECT_NEAR(white.a, 1.0f, 0.01f);
    EXPECT_TRUE(MatchesGolden(*picture, "screenshot_blur_tint", 4));
}

TEST_F(ScreenShotTest, TheRefusalsComeInOrderBeforeAnythingIsMade) {
    Camera* camera = EdgeScene(160, 90);
    // The vertex part is valid and the fragment part is not, which is enough to make the shader
    // unsupported while the object itself exists.
    auto broken = MakeShader("#vertex\n#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n#fragment\nnot glsl\n");
    QuillTest::ConsoleCapture console;
    ScreenShot::setup(Shipped("Fx/BlendColor"), Shipped("Fx/DiagonalBlur"), nullptr);
    EXPECT_FALSE(ScreenShot::GenerateBlurBlendColorScreenShot(camera, Color{}));
    EXPECT_EQ(console.Count("222222222"), 1);
    // Fills the one empty slot directly, leaving the two from setup in place, so success now shows
    // that the slot alone caused the refusal.
    ScreenShot::sp = std::static_pointer_cast<Shader>(Shipped("Fx/SampleCopy")->shared_from_this());
    EXPECT_TRUE(ScreenShot::GenerateBlurBlendColorScreenShot(camera, Color{}));  // past the test now
    ScreenShot::gb = broken;
    EXPECT_FALSE(ScreenShot::GenerateBlurBlendColorScreenShot(camera, Color{}));
    EXPECT_EQ(console.Count("33333333333"), 1);
    ScreenShot::bc = nullptr;  // an empty slot is found before an unsupported shader
    EXPECT_FALSE(ScreenShot::GenerateBlurBlendColorScreenShot(camera, Color{}));
    // Both faults are present now: one slot is empty and another holds the broken shader. The
    // first message's count rises and the second's stays, which fixes the order of the tests.
    EXPECT_EQ(console.Count("222222222"), 2);
    EXPECT_EQ(console.Count("33333333333"), 1);
    EXPECT_EQ(TemporaryTexturePool::Instance().lentCount(), 0);
}

TEST_F(ScreenShotTest, NoCameraOrATinyOneIsAnErrorWithNothingLeftBehind) {
    Camera* camera = EdgeScene(160, 90);
    EXPECT_THROW(ScreenShot::GenerateBlurBlendColorScreenShot(nullptr, Color{}), std::invalid_argument);
    // Cameras of 1 x 1, 0 x 0 and 3 x 90 pixels. In the last one a quarter of the width truncates
    // to 0 although the height is ample, so one bad side must be enough to refuse.
    for (Rect r : {Rect{0, 0, 1.0f / 160, 1.0f / 90}, Rect{0, 0, 0, 0}, Rect{0, 0, 3.0f / 160, 1}}) {
        camera->rect = r;
        // Caught by hand instead of with EXPECT_THROW, because the message has to be searched for
        // the camera's actual size.
        try {
            ScreenShot::GenerateBlurBlendColorScreenShot(camera, Color{});
            ADD_FAILURE() << "no error for a camera of " << camera->pixelWidth() << " x " << camera->pixelHeight();
        } catch (const std::invalid_argument& e) {
            std::string expected = std::to_string(camera->pixelWidth()) + " x " + std::to_string(camera->pixelHeight()) + " pixels";
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(TemporaryTexturePool::Instance().lentCount(), 0);
    // A texture of no size requested from GL would leave an error behind, so a clean state shows
    // the refusal came earlier.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ScreenShotTest, CaptureCameraLogsTheSizeAndCopiesTheImageIntoRGB) {
    Camera* camera = EdgeScene(1280, 720);
    QuillTest::ConsoleCapture console;
    auto picture = ScreenShot::CaptureCamera(camera);
    ASSERT_TRUE(picture);
    EXPECT_EQ(console.Count("1280  h:720"), 1);
    ASSERT_FALSE(console.messages().empty());
    EXPECT_EQ(console.messages().front().text, "1280  h:720");
    EXPECT_EQ(picture->width(), 1280);
    EXPECT_EQ(picture->height(), 720);
    EXPECT_EQ(picture->format(), TextureFormat::RGB24);
    // Black and white survive the conversion to 8 bits unchanged, so exact comparison works. RGB24
    // stores no alpha, and it reads back as 1.
    EXPECT_EQ(picture->GetPixel(100, 360), (Color{1, 1, 1, 1}));
    EXPECT_EQ(picture->GetPixel(1200, 360), (Color{0, 0, 0, 1}));
    EXPECT_EQ(camera->targetTexture(), nullptr);
    // Reading pixels needs an active render texture. The capture must release it, or later reads
    // would still go to its working texture.
    EXPECT_EQ(RenderTexture::active(), nullptr);

    camera->rect = Rect{0, 0, 0.5f, 0.25f};
    // Cleared so that front() is the message of the next capture and not the one checked above.
    console.Clear();
    auto small = ScreenShot::CaptureCamera(camera);
    // The size comes from the camera's part of the screen: 1280 * 0.5 = 640 and 720 * 0.25 = 180.
    EXPECT_EQ(console.messages().front().text, "640  h:180");
    camera->rect = Rect{0, 0, 0.5f, 1};
    Screen::SetResolution(1281, 721);
    console.Clear();
    ScreenShot::CaptureCamera(camera);
    // 1281 * 0.5 = 640.5 is logged as 641, so the camera's own pixel size rounds the half up
    // before the capture uses it.
    EXPECT_EQ(console.messages().front().text, "641  h:721");
}

// A camera whose viewport is not at the screen's corner draws the whole capture texture:
// the capture is what that camera shows in its part of the screen, and the blurred
// screenshot fills its result.
TEST_F(ScreenShotTest, CapturesOfACameraAwayFromTheCornerHoldItsWholePicture) {
    struct Case {
        const char* name;
        Rect rect;
    };
    for (const Case& c : {Case{"right half", Rect{0.5f, 0, 0.5f, 1}}, Case{"top half", Rect{0, 0.5f, 1, 0.5f}},
                          Case{"inset", Rect{0.25f, 0.5f, 0.5f, 0.5f}}}) {
        SCOPED_TRACE(c.name);
        Camera* camera = EdgeScene(320, 180);
        camera->rect = c.rect;
        const Rect on = camera->pixelRect();
        Frames(1);
        auto screen = Read(nullptr);

        auto picture = ScreenShot::CaptureCamera(camera);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width(), int(on.width));
        ASSERT_EQ(picture->height(), int(on.height));
        EXPECT_EQ(camera->rect, c.rect);
        int white = 0;
        for (int y = 0; y < picture->height(); y += 7)
            for (int x = 0; x < picture->width(); x += 7) {
                Color got = picture->GetPixel(x, y), shown = screen->GetPixel(int(on.x) + x, int(on.y) + y);
                ASSERT_NEAR(got.r, shown.r, 0.02f) << "at " << x << ", " << y;
                white += got.r > 0.5f;
            }
        EXPECT_GT(white, 0) << "the white half is in the picture";

        auto blurred = ScreenShot::GenerateBlurBlendColorScreenShot(camera, Color{0, 0, 0, 0}, 0.0f);
        ASSERT_TRUE(blurred);
        EXPECT_EQ(camera->rect, c.rect);
        // Unblurred (spread 0) and untinted, at half size: the capture's picture, all of it.
        auto half = Read(blurred.get());
        ASSERT_EQ(half->width(), picture->width() / 2);
        const int y = half->height() / 2;
        int differ = 0;
        for (int x = 0; x < half->width(); ++x)
            differ += std::fabs(half->GetPixel(x, y).r - picture->GetPixel(2 * x + 1, 2 * y + 1).r) > 0.5f;
        EXPECT_LE(differ, 2) << "only around the edge";
        Engine::Instance().Reset();
    }
}
