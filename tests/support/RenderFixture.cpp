#include "support/RenderFixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/Screen.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/Graphics.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/TemporaryTexturePool.h"
#include "engine/render/Texture2D.h"

using namespace VellumEngine;

namespace QuillTest {

void RenderFixture::SetUp() {
    EngineFixture::SetUp();
    Screen::SetResolution(160, 90);
    std::filesystem::create_directories(dir_ / "shaders");
    Shader::SetSearchFolders({dir_.str()});
    Shader::ClearCache();
    TemporaryTexturePool::Instance().Clear();
#ifdef QB_UNDER_EMULATOR
    if (!GraphicsDevice::Instance().available()) GTEST_SKIP() << "no GL driver under the emulator: the render tests need Mesa's llvmpipe";
#endif
    ASSERT_TRUE(GraphicsDevice::Instance().available()) << "no GL context: the render tests need Mesa's llvmpipe";
}

void RenderFixture::TearDown() {
    // Whatever the test did, the renderer left no GL error behind.
    if (GraphicsDevice::Instance().available()) {
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    Graphics::SetBlitObserver(nullptr);
    EngineFixture::TearDown();
    TemporaryTexturePool::Instance().Clear();
    Shader::ClearCache();
    Shader::SetSearchFolders({});
    RenderTexture::setActive(nullptr);
}

void RenderFixture::WriteShader(const std::string& name, const std::string& text) {
    std::string path = dir_ / ("shaders/" + name + ".shader");
    // A name may contain slashes: "Test/Blur" needs the folder shaders/Test.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, text);
}

std::shared_ptr<Shader> RenderFixture::MakeShader(const std::string& text) { return Shader::FromSource("Test/Inline", text, "test"); }

std::shared_ptr<Texture2D> RenderFixture::Read(RenderTexture* target) {
    RenderTexture& t = target ? *target : GraphicsDevice::Instance().screen();
    auto picture = std::make_shared<Texture2D>(t.width(), t.height());
    RenderTexture* previous = RenderTexture::active();
    RenderTexture::setActive(&t);
    picture->ReadPixels(Rect{0, 0, float(t.width()), float(t.height())}, 0, 0);
    RenderTexture::setActive(previous);
    return picture;
}

Color RenderFixture::PixelOf(RenderTexture* target, int x, int y) {
    // One pixel is enough here, so only a 1 x 1 region is read, into (0, 0) of the small texture.
    auto one = std::make_shared<Texture2D>(1, 1);
    RenderTexture* previous = RenderTexture::active();
    RenderTexture::setActive(target ? target : &GraphicsDevice::Instance().screen());
    one->ReadPixels(Rect{float(x), float(y), 1, 1}, 0, 0);
    RenderTexture::setActive(previous);
    return one->GetPixel(0, 0);
}

::testing::AssertionResult RenderFixture::MatchesGolden(const Texture2D& picture, const std::string& name, int tolerance) {
    std::string path = std::string(QB_SOURCE_DIR) + "/tests/golden/" + name + ".png";
    const char* update = std::getenv("QB_UPDATE_GOLDEN");
    // Only the exact value "1" writes; with any other value the comparison runs. Writing succeeds
    // without comparing, so a run in this mode says nothing about the picture.
    if (update && std::string(update) == "1") {
        Bytes png = picture.EncodeToPNG();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return ::testing::AssertionSuccess() << "golden image written";
    }
    std::string bytes = ReadFile(path);
    // The size is a placeholder until LoadImage has decoded the file.
    Texture2D golden(1, 1);
    if (bytes.empty() || !golden.LoadImage(Bytes(bytes.begin(), bytes.end())))
        return ::testing::AssertionFailure() << "no golden image " << path << " (QB_UPDATE_GOLDEN=1 writes it)";
    // Must precede the loop, which uses the golden image's coordinates for both pictures.
    if (golden.width() != picture.width() || golden.height() != picture.height())
        return ::testing::AssertionFailure() << "size " << picture.width() << "x" << picture.height() << ", golden "
                                             << golden.width() << "x" << golden.height();
    int worst = 0, worstX = 0, worstY = 0, off = 0;
    for (int y = 0; y < golden.height(); ++y)
        for (int x = 0; x < golden.width(); ++x) {
            Color a = picture.GetPixel(x, y), b = golden.GetPixel(x, y);
            // The largest channel difference, in 8-bit steps: 0.50 against 0.52 gives 5.1, rounded
            // to 5, which exceeds the default tolerance of 3, while 0.50 against 0.51 gives 2.55,
            // rounded to 3, and passes.
            int d = int(std::lround(255 * std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b),
                                                    std::fabs(a.a - b.a)})));
            if (d > tolerance) ++off;
            // Being strict, this keeps the first of several equally bad pixels.
            if (d > worst) worst = d, worstX = x, worstY = y;
        }
    if (off == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << off << " pixels differ from " << name << " by more than " << tolerance
                                         << "; worst " << worst << " at (" << worstX << ", " << worstY << ")";
}

::testing::AssertionResult ColorNear(const char* a, const char* e, const Color& actual, const Color& expected) {
    // Lies between two and three 8-bit steps, so a difference of two passes despite float rounding
    // and one of three fails.
    const float tolerance = 2.5f / 255.0f;
    if (std::fabs(actual.r - expected.r) <= tolerance && std::fabs(actual.g - expected.g) <= tolerance &&
        std::fabs(actual.b - expected.b) <= tolerance && std::fabs(actual.a - expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is (" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
                                         << "), " << e << " is (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ", " << expected.a << ")";
}

}  // namespace QuillTest
