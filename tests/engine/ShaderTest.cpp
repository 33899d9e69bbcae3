// Shader files, Shader.Find's search order, material and global values as shaders see
// them, and full-screen passes, on the real renderer.
#include <gtest/gtest.h>

#include "engine/render/Graphics.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderSource.h"
#include "engine/render/Texture2D.h"
#include "support/ConsoleCapture.h"
#include "support/RenderFixture.h"

using namespace VellumEngine;
using QuillTest::ColorNear;

namespace {
class ShaderTest : public QuillTest::RenderFixture {};

// A vertex stage that passes positions through as clip coordinates. GLSL ES wants #version on the
// first line, which holds because the parser leaves the #vertex line out of the stage text.
const std::string kVertex =
    "#vertex\n#version 300 es\nin vec3 qb_Position;\nin vec2 qb_TexCoord;\nout vec2 uv;\n"
    "void main() { uv = qb_TexCoord; gl_Position = vec4(qb_Position, 1.0); }\n";

// A pass that writes the given GLSL expression (a vec4) as its colour.
std::string Pass(const std::string& uniforms, const std::string& expression, const std::string& state = "") {
    // State lines come first because they stand before the stages of their pass. The fragment
    // stage sets a float precision, since GLSL ES has no default there and would not compile
    // without one.
    return state + kVertex + "#fragment\n#version 300 es\nprecision highp float;\n" + uniforms +
           "in vec2 uv;\nout vec4 o;\nvoid main() { o = " + expression + "; }\n";
}
}  // namespace

TEST(ShaderSourceTest, PassesStagesStatesAndDefaults) {
    ShaderSource one = ShaderSource::Parse("#vertex\nV1\n#fragment\nF1\n");
    ASSERT_EQ(one.error, "");
    ASSERT_EQ(one.passes.size(), 1u);
    EXPECT_EQ(one.passes[0].vertex, "V1\n");
    EXPECT_EQ(one.passes[0].fragment, "F1\n");

    // The #property line stands before the first #pass and its value is kept for the whole file.
    // The second #pass has no name, and it ends the fragment text of the first.
    ShaderSource two = ShaderSource::Parse(
        "// comment\n#property _Color 1 0.5 0.25\n#pass FIRST\n#blend alpha\n#zwrite off\n#vertex\nV1\n#fragment\nF1\n"
        "#pass\n#ztest always\n#cull back\n#vertex\nV2\n#fragment\nF2\nmore\n");
    ASSERT_EQ(two.error, "");
    ASSERT_EQ(two.passes.size(), 2u);
    EXPECT_EQ(two.passes[0].name, "FIRST");
    EXPECT_EQ(two.passes[0].state.blend, PassState::Blend::Alpha);
    EXPECT_FALSE(two.passes[0].state.zWrite);
    EXPECT_EQ(two.passes[1].state.zTest, PassState::ZTest::Always);
    EXPECT_EQ(two.passes[1].state.cull, PassState::Cull::Back);
    EXPECT_EQ(two.passes[1].fragment, "F2\nmore\n");
    // Counted before indexing, as [] on a standard map would add a missing key and hide its
    // absence.
    ASSERT_EQ(two.defaults.count("_Color"), 1u);
    EXPECT_FLOAT_EQ(two.defaults["_Color"][1], 0.5f);
    // The file gives three numbers; the fourth component is filled with 0, not with an opaque 1.
    EXPECT_FLOAT_EQ(two.defaults["_Color"][3], 0.0f);

    struct Bad {
        const char* text;
        const char* error;
    };
    // Errors are matched as substrings. Passes count from 0, so a second pass without its vertex
    // stage is "pass 1", while lines count from 1.
    for (const Bad& bad : {Bad{"", "no passes"}, Bad{"  \n\n", "no passes"},
                           Bad{"#vertex\nV\n", "pass 0 lacks a #vertex or a #fragment stage"},
                           Bad{"#pass\n#vertex\nV\n#fragment\nF\n#pass\n#fragment\nF\n", "pass 1 lacks"},
                           Bad{"#blend sometimes\n#vertex\nV\n#fragment\nF\n", "line 1: unexpected \"#blend sometimes\""},
                           Bad{"#property _X\n#vertex\nV\n#fragment\nF\n", "line 1: \"#property\" needs"}})
        EXPECT_NE(ShaderSource::Parse(bad.text).error.find(bad.error), std::string::npos)
            << bad.text << " gave " << ShaderSource::Parse(bad.text).error;
}

TEST_F(ShaderTest, FindSearchesTheFoldersInOrderThenTheBuiltIns) {
    QuillTest::TempDir packaged;
    // Both folders hold Fx/Both, blue here and red in the fixture's own, so the drawn colour tells
    // which file was used.
    QuillTest::WriteFile(packaged / "shaders/Fx/Both.shader", Pass("", "vec4(0.0, 0.0, 1.0, 1.0)"));
    QuillTest::WriteFile(packaged / "shaders/Fx/PackagedOnly.shader", Pass("", "vec4(0.0, 1.0, 0.0, 1.0)"));
    WriteShader("Fx/Both", Pass("", "vec4(1.0, 0.0, 0.0, 1.0)"));
    Shader::SetSearchFolders({dir_.str(), packaged.str()});

    auto keep = std::make_shared<RenderTexture>(4, 4);
    RenderTexture* target = keep.get();
    auto colourOf = [&](const char* name) {
        Shader* s = Shader::Find(name);
        // Negative values match none of the expected colours, so a shader that was not found fails
        // the comparison instead of being used as null.
        if (!s) return Color{-1, -1, -1, -1};
        Material m(s);
        Graphics::Blit(nullptr, target, &m);
        return PixelOf(target, 1, 1);
    };
    EXPECT_PRED_FORMAT2(ColorNear, colourOf("Fx/Both"), (Color{1, 0, 0, 1}));  // the first folder wins
    EXPECT_PRED_FORMAT2(ColorNear, colourOf("Fx/PackagedOnly"), (Color{0, 1, 0, 1}));
    EXPECT_EQ(Shader::Find("Fx/Both"), Shader::Find("Fx/Both"));  // found once, then kept
    ASSERT_NE(Shader::Find("Hidden/BlitCopy"), nullptr);
    EXPECT_TRUE(Shader::Find("Hidden/BlitCopy")->isSupported());
    EXPECT_EQ(Shader::Find("Fx/Missing"), nullptr);
    // The path would lead back to an existing file, so null shows that the name was refused and
    // not merely missing.
    EXPECT_EQ(Shader::Find("../shaders/Fx/Both"), nullptr);  // names stay inside the shader folders
}

TEST_F(ShaderTest, TheEffectsShadersAreBuiltInAndAGamesOwnFileComesFirst) {
    QuillTest::TempDir packaged;  // a new game: no shaders of its own
    Shader::SetSearchFolders({dir_.str(), packaged.str()});
    for (const char* name : {"Fx/SampleCopy", "Fx/DiagonalBlur", "Fx/BlendColor", "Fx/GaussianBlur", "Fx/SimpleBlur",
                             "Fx/ScreenSpread", "Fx/SceneLit"}) {
        Shader* s = Shader::Find(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_TRUE(s->isSupported()) << name;
        EXPECT_GE(s->passCount(), 1) << name;
    }
    // The built-in copy draws: SampleCopy copies its source.
    auto source = std::make_shared<RenderTexture>(4, 4);
    auto target = std::make_shared<RenderTexture>(4, 4);
    Material red(Shader::Find("Unlit/Color"));
    red.SetColor("_Color", Color{1, 0, 0, 1});
    Graphics::Blit(nullptr, source.get(), &red);
    Material copy(Shader::Find("Fx/SampleCopy"));
    Graphics::Blit(source.get(), target.get(), &copy);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 1, 1), (Color{1, 0, 0, 1}));

    // A game's own file of the same name wins over the built-in one.
    Shader::ClearCache();
    QuillTest::WriteFile(packaged / "shaders/Fx/SampleCopy.shader", Pass("", "vec4(0.0, 0.0, 1.0, 1.0)"));
    Material own(Shader::Find("Fx/SampleCopy"));
    Graphics::Blit(source.get(), target.get(), &own);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 1, 1), (Color{0, 0, 1, 1}));
}

TEST_F(ShaderTest, AShaderFoundNowhereIsToldOnceWithThePlacesLookedIn) {
    QuillTest::TempDir packaged;
    Shader::SetSearchFolders({dir_.str(), packaged.str()});
    QuillTest::ConsoleCapture console;
    EXPECT_EQ(Shader::Find("Fx/Nowhere"), nullptr);
    EXPECT_EQ(Shader::Find("Fx/Nowhere"), nullptr);
    const std::string line = "Shader.Find(\"Fx/Nowhere\"): no such shader; looked for " + dir_.str() + "/shaders/Fx/Nowhere.shader, " +
                             packaged.str() + "/shaders/Fx/Nowhere.shader, then the built-in shaders";
    EXPECT_EQ(console.Count(line), 1);
    EXPECT_EQ(console.Count("Fx/Nowhere"), 1);  // one line, however often it is asked
    EXPECT_EQ(Shader::Find("../escape"), nullptr);
    EXPECT_EQ(console.Count("Shader.Find(\"../escape\"): not a shader name"), 1);
}

TEST_F(ShaderTest, AShaderThatDoesNotCompileIsUnsupportedAndSaysSoOnceWithItsFile) {
    WriteShader("Fx/Broken", Pass("", "vec4(undeclared_thing)"));
    WriteShader("Fx/Empty", "");
    QuillTest::ConsoleCapture console;
    Shader* broken = Shader::Find("Fx/Broken");
    // A file that exists but fails to compile still gives a Shader; null is for names that lead to
    // none, as in the test above.
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->isSupported());
    EXPECT_EQ(broken->passCount(), 0);
    Shader::Find("Fx/Broken");
    // Still one after the second Find: the failed shader is kept, so its error is not reported
    // again.
    EXPECT_EQ(console.Count("Fx/Broken.shader), pass 0, fragment: "), 1);
    EXPECT_EQ(console.Count("undeclared_thing"), 1);  // the compiler's own message

    Shader* empty = Shader::Find("Fx/Empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isSupported());
    EXPECT_EQ(console.Count("Fx/Empty.shader): no passes"), 1);

    // Drawing through it draws nothing and leaves no GL error behind.
    Material m(broken);
    auto target = std::make_shared<RenderTexture>(2, 2);
    Graphics::Blit(nullptr, target.get(), &m);
    EXPECT_EQ(glGetError(), 0u);
}

TEST_F(ShaderTest, AUniformTakesTheMaterialsValueThenTheGlobalThenTheFilesThenZero) {
    // Only _Probe shows in the colour. _FromFile is multiplied by 0, so it takes part without
    // changing the result, and alpha stays 1.
    auto shader = MakeShader("#property _FromFile 0.25 0.5 0.75 1\n" +
                             Pass("uniform vec4 _Probe;\nuniform vec4 _FromFile;\nuniform float _Scale;\n",
                                  "vec4(_Probe.rgb * _Scale, 1.0) + _FromFile * 0.0 + vec4(0.0)"));
    ASSERT_TRUE(shader->isSupported());
    auto target = std::make_shared<RenderTexture>(2, 2);
    struct Case {
        const char* what;
        bool material, global;
        Color expected;
    };
    for (const Case& c : {Case{"material over global", true, true, {0.2f, 0.4f, 0.6f, 1}},
                          Case{"global alone", false, true, {0.6f, 0.4f, 0.2f, 1}},
                          Case{"neither: zero", false, false, {0, 0, 0, 1}}}) {
        SCOPED_TRACE(c.what);
        Material m(shader.get());
        // An unset uniform is 0, which would turn every case black.
        m.SetFloat("_Scale", 1);
        if (c.material) m.SetColor("_Probe", Color{0.2f, 0.4f, 0.6f, 1});
        // A global stays set from one case to the next, so a case without one has to overwrite it
        // with zeros.
        if (c.global) Shader::SetGlobalColor("_Probe", Color{0.6f, 0.4f, 0.2f, 1});
        else Shader::SetGlobalColor("_Probe", Color{0, 0, 0, 0});
        Graphics::Blit(nullptr, target.get(), &m);
        EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 0, 0), c.expected);
    }
    // The file's value stands in when neither sets one, and the globals read back.
    auto fromFile = MakeShader("#property _FromFile 0.25 0.5 0.75 1\n" + Pass("uniform vec4 _FromFile;\n", "_FromFile"));
    Material m(fromFile.get());
    Graphics::Blit(nullptr, target.get(), &m);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 1, 1), (Color{0.25f, 0.5f, 0.75f, 1}));
    Shader::SetGlobalFloat("_G", 1.5f);
    Shader::SetGlobalVector("_V", Vector4{1, 2, 3, 4});
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_G"), 1.5f);
    EXPECT_EQ(Shader::GetGlobalVector("_V"), (Vector4{1, 2, 3, 4}));
    EXPECT_EQ(Shader::GetGlobalColor("_Probe"), (Color{0, 0, 0, 0}));
}

TEST_F(ShaderTest, BlitRunsEveryPassInOrderOrTheNamedOne) {
    // Pass 0 writes grey; pass 1 blends red at half alpha over it: (0.75, 0.25, 0.25).
    auto shader = MakeShader("#pass\n" + Pass("", "vec4(0.5, 0.5, 0.5, 1.0)") + "#pass\n" +
                             Pass("", "vec4(1.0, 0.0, 0.0, 0.5)", "#blend alpha\n"));
    ASSERT_EQ(shader->passCount(), 2);
    Material m(shader.get());
    auto target = std::make_shared<RenderTexture>(2, 2);
    // With no pass number both passes run. Red is 1 * 0.5 + 0.5 * 0.5 = 0.75; green and blue are 0
    // * 0.5 + 0.5 * 0.5 = 0.25.
    Graphics::Blit(nullptr, target.get(), &m);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 0, 0), (Color{0.75f, 0.25f, 0.25f, 1}));
    // Pass 0 does not blend, so it covers the earlier result completely; had pass 1 run too, the
    // red would be back.
    Graphics::Blit(nullptr, target.get(), &m, 0);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 0, 0), (Color{0.5f, 0.5f, 0.5f, 1}));
}

TEST_F(ShaderTest, BlitHandsTheSourceAndItsTexelSizeToTheShader) {
    auto source = std::make_shared<Texture2D>(4, 2);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) source->SetPixel(x, y, x < 2 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1});
    // Point filtering keeps the red and blue halves sharp; a linear filter would mix them near the
    // border.
    source->setFilterMode(FilterMode::Point);
    source->Apply();
    // Packs two checks into one colour: red and green carry the sampled texel's red and blue,
    // while blue and alpha carry the texel size, 1/4 = 0.25 and 1/2 = 0.5.
    auto shader = MakeShader(Pass("uniform sampler2D _MainTex;\nuniform vec4 _MainTex_TexelSize;\n",
                                  "vec4(texture(_MainTex, uv).rb, _MainTex_TexelSize.x, _MainTex_TexelSize.y)"));
    Material m(shader.get());
    auto target = std::make_shared<RenderTexture>(8, 8);
    Graphics::Blit(source.get(), target.get(), &m);
    // Pixel 1 of 8 samples at u = 1.5 / 8 = 0.19, in the red half, giving (1, 0); pixel 6 samples
    // at 0.81, in the blue half, giving (0, 1).
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 1, 4), (Color{1, 0, 0.25f, 0.5f}));
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 6, 4), (Color{0, 1, 0.25f, 0.5f}));
    // Without a material: a plain copy.
    auto copy = std::make_shared<RenderTexture>(4, 2);
    Graphics::Blit(source.get(), copy.get());
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(copy.get(), 3, 1), (Color{0, 0, 1, 1}));
}
