// The camera blur effects running in the camera's image hook: BlurBackground, and the
// scene-placed SimpleBlurEffect and GaussianBlur.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/TemporaryTexturePool.h"
#include "engine/render/Texture2D.h"
#include "fx/BlurBackground.h"
#include "fx/FxFixture.h"
#include "fx/GaussianBlur.h"
#include "fx/SimpleBlurEffect.h"
#include "support/ConsoleCapture.h"

using namespace VellumEngine;
using Quillbase::BlurBackground;
using Quillbase::GaussianBlur;
using Quillbase::SimpleBlurEffect;
using QuillTest::ColorNear;

namespace {
// Adds two helpers to the blit-recording fixture. AddBlur supplies a ready BlurBackground, and
// Sizes turns the recorded steps into plain numbers that can be compared as one table.
class BlurEffectsTest : public QuillTest::FxFixture {
protected:
    // The effect goes on the camera's own object, because it works in that camera's image hook.
    // Init takes its shaders in the order sample, blur, blend. Its result is checked with EXPECT,
    // so the component is returned even when a shader was refused.
    BlurBackground* AddBlur(Camera* camera) {
        auto* blur = camera->gameObject()->AddComponent<BlurBackground>();
        EXPECT_TRUE(blur->Init(Shipped("Fx/SampleCopy"), Shipped("Fx/DiagonalBlur"), Shipped("Fx/BlendColor")));
        return blur;
    }
    // Flattens the steps to {source width, source height, destination width, destination height},
    // so one EXPECT_EQ covers the number, order and sizes of the whole chain.
    std::vector<std::vector<int>> Sizes() const {
        std::vector<std::vector<int>> out;
        for (const Step& s : steps) out.push_back({s.sourceW, s.sourceH, s.destW, s.destH});
        return out;
    }
};
}  // namespace

TEST_F(BlurEffectsTest, BlurBackgroundWorksAtRoundedQuarterAndHalfSizesWithItsOffsets) {
    struct Case {
        int w, h, qw, qh, hw, hh;
    };
    // The odd sizes pin the rounding. 1281 / 4 = 320.25 gives 320, while 1281 / 2 = 640.5 gives
    // 641. 1001 / 2 = 500.5 gives 501, so a half goes up and not to the even neighbour.
    for (const Case& c : {Case{1280, 720, 320, 180, 640, 360}, Case{1281, 721, 320, 180, 641, 361}, Case{1001, 601, 250, 150, 501, 301}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Camera* camera = EdgeScene(c.w, c.h);
        BlurBackground* blur = AddBlur(camera);
        blur->_SpreadRange = 2.5f;
        // The list belongs to the fixture and outlives a round of the loop. Without this the
        // second round would count twelve steps.
        steps.clear();
        Record();
        Frames(1);
        // Taken off before the assertions, since an ASSERT may leave the test and the observer
        // holds a pointer to the fixture.
        Graphics::SetBlitObserver(nullptr);
        ASSERT_EQ(steps.size(), 6u);
        // Full size to a quarter, two steps at a quarter, up to half, one step there, then back to
        // full size. Each step reads the size the one before it wrote.
        EXPECT_EQ(Sizes(), (std::vector<std::vector<int>>{{c.w, c.h, c.qw, c.qh},
                                                          {c.qw, c.qh, c.qw, c.qh},
                                                          {c.qw, c.qh, c.qw, c.qh},
                                                          {c.qw, c.qh, c.hw, c.hh},
                                                          {c.hw, c.hh, c.hw, c.hh},
                                                          {c.hw, c.hh, c.w, c.h}}));
        EXPECT_TRUE(steps[5].toScreen);  // the last step writes the camera's output
        // The x offset is multiplied by height / width, so the displacement is equally many pixels
        // on both axes. At 320 x 180, y is 2.5 / 500 = 0.005, or 0.9 of 180 pixels, and x is
        // 0.0028125, or 0.9 of 320.
        const float sr = 2.5f, w = float(c.qw), h = float(c.qh), w2 = float(c.hw), h2 = float(c.hh);
        EXPECT_EQ(steps[0].offset, (Vector4{(sr / 500) / w * h, sr / 500, 0, 0}));
        EXPECT_EQ(steps[1].offset, (Vector4{(-sr / 500) / w * h, sr / 500, 0, 0}));
        EXPECT_EQ(steps[2].shader, "Fx/BlendColor");
        EXPECT_EQ(steps[3].shader, "Fx/SampleCopy");
        EXPECT_EQ(steps[4].offset, (Vector4{(-sr / 1000) / w2 * h2, sr / 1000, 0, 0}));  // negative first at half size
        EXPECT_EQ(steps[5].offset, (Vector4{(sr / 1000) / w2 * h2, sr / 1000, 0, 0}));
        EXPECT_EQ(blur->blendMaterial()->GetColor("_Color"), (Color{0, 0, 0, 0.5f}));
        EXPECT_FALSE(blur->blendMaterial()->HasProperty("_NewAlpha"));  // the shader's own value stays
        EXPECT_EQ(TemporaryTexturePool::Instance().lentCount(), 0);
        Engine::Instance().Reset();
    }
}

TEST_F(BlurEffectsTest, BlurBackgroundWithoutSpreadDisplacesNothingAndStillTints) {
    Camera* camera = EdgeScene(320, 180);
    BlurBackground* blur = AddBlur(camera);
    blur->_BlendColor = Color{0, 0, 1, 0.5f};
    Record();
    Frames(1);
    ASSERT_EQ(steps.size(), 6u);
    // Steps 2 and 3 are left out because they are the tint and the enlarging copy, not displaced
    // blur steps.
    for (size_t i : {0u, 1u, 4u, 5u}) EXPECT_EQ(steps[i].offset, (Vector4{0, 0, 0, 0})) << i;
    // The tint's alpha of 0.5 mixes halves: white with blue gives (0.5, 0.5, 1), and black with
    // blue gives (0, 0, 0.5).
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 10, 90), (Color{0.5f, 0.5f, 1, 1}));
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 300, 90), (Color{0, 0, 0.5f, 1}));
    // With a spread the screen is blurred: the step across the centre line shrinks.
    blur->_SpreadRange = 20;
    Frames(1);
    auto picture = Read(nullptr);
    // Columns 155 and 165 lie on either side of the centre at 160. The tint alone leaves blue at 1
    // on the left and 0.5 on the right, a step of 0.5, so a value under 0.45 needs real blur.
    EXPECT_LT(picture->GetPixel(155, 90).b - picture->GetPixel(165, 90).b, 0.45f);
    EXPECT_TRUE(MatchesGolden(*picture, "blur_background_spread_20", 4));
}

// Below the quarter-size texture's one pixel the chain cannot run: the picture passes
// through unchanged, and one warning says so (not one error every frame).
TEST_F(BlurEffectsTest, BlurBackgroundOnATinyCameraPassesThePictureThroughAndSaysSoOnce) {
    struct Case {
        Rect rect;
        int x, y;  // a pixel of the camera's viewport on the screen
        const char* size;
    };
    for (const Case& c : {Case{Rect{0, 0, 1.0f / 160, 1}, 0, 45, "1 x 90"}, Case{Rect{0, 0.5f, 1, 1.0f / 90}, 80, 45, "160 x 1"}}) {
        SCOPED_TRACE(c.size);
        Camera* camera = EdgeScene(160, 90);
        camera->transform()->setPosition({-0.5f, 0, -10});  // sees the white side
        camera->rect = c.rect;
        BlurBackground* blur = AddBlur(camera);
        blur->_BlendColor = Color{0, 0, 1, 1};  // a tint that would show
        QuillTest::ConsoleCapture console;
        Frames(3);
        EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, c.x, c.y), (Color{1, 1, 1, 1}));
        EXPECT_EQ(console.Count(std::string("a camera image of ") + c.size + " pixels is too small to blur"), 1);
        for (const auto& m : console.messages()) EXPECT_NE(m.type, LogType::Exception) << m.text;
        EXPECT_EQ(TemporaryTexturePool::Instance().lentCount(), 0);
        Engine::Instance().Reset();
    }
}

TEST_F(BlurEffectsTest, InitRefusesAnUnsupportedShaderAndKeepsTheOthers) {
    Camera* camera = EdgeScene(160, 90);
    auto* blur = camera->gameObject()->AddComponent<BlurBackground>();
    Frames(1);  // before Init the image passes unchanged
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 10, 45), (Color{1, 1, 1, 1}));
    auto broken = MakeShader("#vertex\nnot glsl\n#fragment\nnot glsl\n");
    // The three shaders are judged separately: the result is false as soon as one fails, yet the
    // materials of the other two are still made.
    EXPECT_FALSE(blur->Init(Shipped("Fx/SampleCopy"), broken.get(), Shipped("Fx/BlendColor")));
    EXPECT_NE(blur->sampleMaterial(), nullptr);
    EXPECT_EQ(blur->blurMaterial(), nullptr);
    ASSERT_NE(blur->blendMaterial(), nullptr);
    EXPECT_EQ(blur->blendMaterial()->hideFlags, int(HideFlags::DontSave));
    // A second Init replaces what the first one made, so a null shader leaves its slot empty
    // instead of keeping the earlier material.
    EXPECT_FALSE(blur->Init(nullptr, Shipped("Fx/DiagonalBlur"), Shipped("Fx/BlendColor")));
    EXPECT_EQ(blur->sampleMaterial(), nullptr);
    EXPECT_EQ(BlurBackground::LoadShader("Fx/DiagonalBlur"), Shader::Find("Fx/DiagonalBlur"));
    EXPECT_EQ(BlurBackground::LoadShader("Fx/Nothing"), nullptr);
    EXPECT_EQ(BlurBackground::CreateMaterial(broken.get()), nullptr);
}

TEST_F(BlurEffectsTest, GaussianBlurDownSamplesBlursInPairsAndEnlarges) {
    struct Case {
        int downSample, iteration;
        float radius;
        int workW, workH, blurPasses;
    };
    // The working size is halved downSample times, so 1280 x 720 with 2 becomes 320 x 180. An
    // iteration adds two blur passes, and an iteration of 0 or -1 adds none.
    for (const Case& c : {Case{2, 1, 1.0f, 320, 180, 2}, Case{0, 2, 1.5f, 1280, 720, 4}, Case{1, 0, 1.0f, 640, 360, 0},
                          Case{3, -1, 1.0f, 160, 90, 0}}) {
        SCOPED_TRACE("downSample " + std::to_string(c.downSample) + ", iteration " + std::to_string(c.iteration));
        Camera* camera = EdgeScene(1280, 720);
        auto* g = camera->gameObject()->AddComponent<GaussianBlur>();
        // Shipped returns a bare pointer but the field shares ownership. shared_from_this joins
        // the existing owners, where a new shared_ptr on the bare pointer would delete the shader
        // a second time.
        g->shader = std::static_pointer_cast<Shader>(Shipped("Fx/GaussianBlur")->shared_from_this());
        g->downSample = c.downSample, g->iteration = c.iteration, g->BlurRadius = c.radius;
        steps.clear();
        Record();
        Frames(1);
        Graphics::SetBlitObserver(nullptr);
        // The 2 stands for the copy down and the copy up, which happen even when no blur pass
        // runs.
        ASSERT_EQ(int(steps.size()), 2 + c.blurPasses);
        EXPECT_EQ(steps.front().shader, "");  // a plain copy down
        EXPECT_EQ((std::vector<int>{steps.front().destW, steps.front().destH}), (std::vector<int>{c.workW, c.workH}));
        for (int i = 0; i < c.blurPasses; ++i) {
            const Step& s = steps[size_t(1 + i)];
            EXPECT_EQ(s.shader, "Fx/GaussianBlur");
            // Within a pair the vertical pass comes first, then the horizontal one. The radius is
            // passed on unscaled at any working size.
            EXPECT_EQ(s.offsets, i % 2 == 0 ? (Vector4{0, c.radius, 0, 0}) : (Vector4{c.radius, 0, 0, 0}));
        }
        EXPECT_EQ(steps.back().shader, "");  // and a plain copy up
        EXPECT_TRUE(steps.back().toScreen);
        EXPECT_EQ(TemporaryTexturePool::Instance().lentCount(), 0);
        Engine::Instance().Reset();
    }
}

TEST_F(BlurEffectsTest, SimpleBlurSetsItsRadiusAndEffectsWithoutAMaterialWriteNothing) {
    Camera* camera = EdgeScene(160, 90);
    auto* simple = camera->gameObject()->AddComponent<SimpleBlurEffect>();
    Record();
    Frames(1);
    EXPECT_TRUE(steps.empty());  // no shader: no material, nothing written
    EXPECT_EQ(simple->_Material(), nullptr);
    simple->shader = std::static_pointer_cast<Shader>(Shipped("Fx/SimpleBlur")->shared_from_this());
    simple->BlurRadius = 3;
    Frames(1);
    // Recording has run since before the first frame, which added nothing, so this one step
    // belongs to the frame after the shader was set.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].shader, "Fx/SimpleBlur");
    ASSERT_NE(simple->_Material(), nullptr);
    EXPECT_EQ(simple->_Material()->GetFloat("_BlurRadius"), 3.0f);
    EXPECT_EQ(simple->_Material()->hideFlags, int(HideFlags::DontSave));
    Material* first = simple->_Material();
    EXPECT_EQ(simple->_Material(), first);  // made once, then kept
    auto picture = Read(nullptr);
    // White fills columns 0 to 79, so column 80 is black in the sharp scene. Its red can exceed
    // 0.1 only when white has spread across the edge.
    EXPECT_GT(picture->GetPixel(80, 45).r, 0.1f);  // blurred across the edge
    EXPECT_LT(picture->GetPixel(80, 45).r, 0.9f);
}
