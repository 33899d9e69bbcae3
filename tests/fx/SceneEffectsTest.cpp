// Scene lighting as global shader values, and the screen spread ring's clock and
// parameters.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/Engine.h"
#include "fx/FxFixture.h"
#include "fx/SceneLightMgr.h"
#include "fx/ScreenSpread.h"
#include "support/ConsoleCapture.h"

using namespace VellumEngine;
using Quillbase::SceneLightMgr;
using Quillbase::ScreenSpread;
using QuillTest::ColorNear;

namespace {
// ScreenSpread takes its shader through a static setup, which outlives a test. Clearing it in
// TearDown lets the test without a shader start from an empty slot whatever ran before.
class SceneEffectsTest : public QuillTest::FxFixture {
protected:
    void TearDown() override {
        // Cleared before the base fixture comes down, so the static slot does not keep a shader
        // beyond the renderer's teardown.
        ScreenSpread::setup(nullptr);
        FxFixture::TearDown();
    }
};

// Compares the four channels with a small tolerance, since the sent colours are products and
// differences of floats. The name is printed because many globals are checked in a row.
void ExpectColor(const char* name, const Color& expected) {
    Color c = Shader::GetGlobalColor(name);
    EXPECT_NEAR(c.r, expected.r, 1e-5) << name;
    EXPECT_NEAR(c.g, expected.g, 1e-5) << name;
    EXPECT_NEAR(c.b, expected.b, 1e-5) << name;
    EXPECT_NEAR(c.a, expected.a, 1e-5) << name;
}
}  // namespace

TEST_F(SceneEffectsTest, SceneLightMgrSendsItsInitialValuesEveryFrame) {
    auto* light = GameObject::Create("Light")->AddComponent<SceneLightMgr>();
    // A value the component would not send by itself, so reading 12 afterwards proves that the
    // frame overwrote it.
    Shader::SetGlobalFloat("_FogStart", -1);
    Frames(1);
    for (const char* name : {"_Ambient", "_ObjDiffuse", "_ObjSpecular", "_CharDiffuse", "_CharSpecular"})
        ExpectColor(name, Color{0.7f, 0.7f, 0.7f, 1});
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_FogStart"), 12);
    // The reciprocal of the fog band's width: a start of 12 and a width of 38 put the end at 50.
    EXPECT_NEAR(Shader::GetGlobalFloat("_FogIncrease"), 1.0f / 38, 1e-7);
    ExpectColor("_FogColor1", Color{0, 0.8f, 1, 1});
    // A difference of two colours, so a channel may be negative and must not be clamped to 0.
    ExpectColor("_ColorDelta", Color{0.6f, 0, -0.3f, 0});
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_Color1Y"), 20);
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_ColorYDelta"), 0.1f);
    Color h = Shader::GetGlobalColor("_HarmoneyColor");
    // The tint is scaled to a brightness of 1. Weighted by 0.299, 0.587 and 0.114 the channels
    // give 0.1186 + 0.7759 + 0.1055 = 1, which is why green may exceed 1.
    EXPECT_NEAR(h.r, 0.396563f, 1e-5);
    EXPECT_NEAR(h.g, 1.321877f, 1e-5);
    EXPECT_NEAR(h.b, 0.925314f, 1e-5);
    EXPECT_EQ(h.a, 1.0f);
    // Changed after the first frame, to show that fields are read again and not sent once at the
    // start.
    light->_FogStart = 3;
    Frames(1);
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_FogStart"), 3);  // again every frame
}

TEST_F(SceneEffectsTest, SceneLightMgrEdgeCases) {
    struct Case {
        const char* what;
        // Plain function pointers are enough because the lambdas below capture nothing. set runs
        // before the frame and check after it.
        void (*set)(SceneLightMgr&);
        void (*check)();
    };
    const Case cases[] = {
        {"fog off sends no increase and the rest as ever", [](SceneLightMgr& l) { l._FogEnable = false; },
         [] {
             // Switching fog off zeroes the increase alone. The other fog values still go out, so
             // the shader's fog amount no longer grows with distance.
             EXPECT_EQ(Shader::GetGlobalFloat("_FogIncrease"), 0.0f);
             EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_FogStart"), 12);
             ExpectColor("_FogColor1", Color{0, 0.8f, 1, 1});
             ExpectColor("_ColorDelta", Color{0.6f, 0, -0.3f, 0});
             EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_Color1Y"), 20);
             EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_ColorYDelta"), 0.1f);
         }},
        {"the intensity scales alpha too",
         [](SceneLightMgr& l) {
             l._Ambient = Color{1, 1, 1, 1};
             // The factor applies to all four channels: 1 * 0.5 gives 0.5 for alpha as well as for
             // red, green and blue.
             l._AmbientIntensity = 0.5f;
         },
         [] { ExpectColor("_Ambient", Color{0.5f, 0.5f, 0.5f, 0.5f}); }},
        {"a grey tint of any alpha sends white", [](SceneLightMgr& l) { l._HarmoneyColor = Color{1, 1, 1, 0.2f}; },
         [] { ExpectColor("_HarmoneyColor", Color{1, 1, 1, 1}); }},
        {"a fog band of no width sends no increase",
         [](SceneLightMgr& l) {
             // The end now equals the start of 12, and the vary range is 0 as well. Both
             // reciprocals would divide by zero, so 0 is expected for each.
             l._FogEnd = 12;
             l._FogVaryRange = 0;
         },
         [] {
             EXPECT_EQ(Shader::GetGlobalFloat("_FogIncrease"), 0.0f);
             EXPECT_EQ(Shader::GetGlobalFloat("_ColorYDelta"), 0.0f);
             // With no range the upper height falls to the middle, 15. The initial 20 is that
             // middle plus half of a range of 10, whose reciprocal is the 0.1 seen above.
             EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_Color1Y"), 15);
         }},
        {"a black tint sends white", [](SceneLightMgr& l) { l._HarmoneyColor = Color{0, 0, 0, 1}; },
         [] { ExpectColor("_HarmoneyColor", Color{1, 1, 1, 1}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new component for each case brings back the initial values, so a case changes nothing
        // but what its set function names.
        auto* light = GameObject::Create("Light")->AddComponent<SceneLightMgr>();
        c.set(*light);
        Frames(1);
        c.check();
        Engine::Instance().Reset();
    }
}

TEST_F(SceneEffectsTest, TheLitShaderReadsTheLightAndFog) {
    Camera* camera = EdgeScene(160, 90);
    camera->orthographic = false;
    auto* light = GameObject::Create("Light")->AddComponent<SceneLightMgr>();
    // Both fog colours are red, so the mix between them by height cannot affect the result.
    light->_FogStart = 0, light->_FogEnd = 20, light->_FogColor1 = Color{1, 0, 0, 1}, light->_FogColor2 = Color{1, 0, 0, 1};
    GameObject* quad = MeshRenderer::CreatePrimitive(PrimitiveType::Quad);
    // The camera stands at z = -10, so the quad is 15 units away, between the fog's start at 0 and
    // its end at 20.
    quad->transform()->setPosition({0, 0, 5});
    quad->transform()->setLocalScale({20, 20, 1});
    quad->GetComponent<MeshRenderer>()->sharedMaterial = std::make_shared<Material>(Shipped("Fx/SceneLit"));
    Frames(1);
    // Column 120 is right of the centre at 80, clear of the white sprite that stands in front of
    // the quad on the left.
    Color near = PixelOf(nullptr, 120, 45);
    light->_FogEnable = false;
    Frames(1);
    Color clear = PixelOf(nullptr, 120, 45);
    EXPECT_GT(near.r - clear.r, 0.2f);  // fog pulls towards red
    EXPECT_LT(near.g, clear.g);
}

TEST_F(SceneEffectsTest, ScreenSpreadsClockStartsAfterAFifthOfASecond) {
    // 0.0625 is a power of two, so its sums are exact in floating point and the vectors below can
    // be compared with ==.
    Engine::Instance().UseVirtualClock(0.0625);
    ScreenSpread::setup(Shipped("Fx/ScreenSpread"));
    Camera* camera = EdgeScene(160, 90);
    auto* spread = camera->gameObject()->AddComponent<ScreenSpread>();
    std::vector<float> sent, delays;
    for (int i = 0; i < 6; ++i) {
        Frames(1);
        ASSERT_NE(spread->material(), nullptr);
        sent.push_back(spread->material()->GetFloat("_TimeAdd"));
        delays.push_back(spread->delayTime());
    }
    EXPECT_EQ(delays, (std::vector<float>{0.0625f, 0.125f, 0.1875f, 0.25f, 0.3125f, 0.375f}));
    // At 0.1875 the delay is still under 0.2, and at 0.25 it has passed it. The clock then adds a
    // whole frame step, 0.0625, and not the 0.05 by which the limit was exceeded.
    EXPECT_EQ(sent, (std::vector<float>{0, 0, 0, 0.0625f, 0.125f, 0.1875f}));
    Material& m = *spread->material();
    EXPECT_FLOAT_EQ(m.GetFloat("_DisturvSpeedV"), -0.15f);  // the shader's spelling
    EXPECT_FALSE(m.HasProperty("_DisturbSpeedV"));
    EXPECT_EQ(m.GetColor("_StartColor"), (Color{0, 0, 0, 1}));
    struct Value {
        const char* name;
        float value;
    };
    for (const Value& v : {Value{"_StartWidth", 6.82f}, Value{"_StartSpeed", 1.8f}, Value{"_Bias", 0.55f}, Value{"_EffectIntensity", 1.0f},
                           Value{"_EffectWidth", 4.5f}, Value{"_EffectSpeed", 1.5f}, Value{"_EffectBias", 0.5f},
                           Value{"_RadiusScaleX", 4.38f}, Value{"_RadiusScaleY", 2.11f}, Value{"_DisturbSpeedU", 0.21f},
                           Value{"_DisturbIntensity", 0.03f}})
        EXPECT_FLOAT_EQ(m.GetFloat(v.name), v.value) << v.name;
    EXPECT_TRUE(m.HasProperty("_EffectImage"));
    EXPECT_TRUE(m.HasProperty("_Disturb"));
}

TEST_F(SceneEffectsTest, ScreenSpreadWithoutAShaderSaysSoOnceAndPassesTheImageThrough) {
    Camera* camera = EdgeScene(160, 90);
    QuillTest::ConsoleCapture console;
    auto* spread = camera->gameObject()->AddComponent<ScreenSpread>();
    Frames(3);
    // Three frames ran, so a single message shows that the missing shader is not reported again
    // per frame.
    EXPECT_EQ(console.Count("shader初始化失败"), 1);
    // The component stays enabled, so its image hook still runs and has to hand the picture on
    // itself.
    EXPECT_TRUE(spread->enabled());
    EXPECT_EQ(spread->material(), nullptr);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 10, 45), (Color{1, 1, 1, 1}));
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 150, 45), (Color{0, 0, 0, 1}));
}
