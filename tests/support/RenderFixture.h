#pragma once
#include <memory>
#include <string>

#include "engine/Math.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

namespace VellumEngine {
class RenderTexture;
class Shader;
class Texture;
class Texture2D;
}  // namespace VellumEngine

namespace QuillTest {

// A fresh engine world with the real renderer (headless llvmpipe): a 160 x 90 screen,
// shaders searched in the test's own folder first, and an empty temporary pool.
class RenderFixture : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes shaders/NAME.shader into the test's shader folder.
    void WriteShader(const std::string& name, const std::string& text);
    // A shader from source text (not kept by Shader.Find).
    std::shared_ptr<VellumEngine::Shader> MakeShader(const std::string& text);

public:
    // The pixel at (x, y) of a render texture (null: the screen), read back from GL.
    static VellumEngine::Color PixelOf(VellumEngine::RenderTexture* target, int x, int y);
    // The whole render texture (null: the screen) as an RGBA32 texture.
    static std::shared_ptr<VellumEngine::Texture2D> Read(VellumEngine::RenderTexture* target);

    // Compares with tests/golden/NAME.png: every channel within tolerance (0..255). With
    // QB_UPDATE_GOLDEN=1 in the environment the golden image is written instead.
    static ::testing::AssertionResult MatchesGolden(const VellumEngine::Texture2D& picture, const std::string& name,
                                                    int tolerance = 3);

protected:
    TempDir dir_;
};

// Channels equal within a tolerance, for EXPECT_PRED_FORMAT.
::testing::AssertionResult ColorNear(const char*, const char*, const VellumEngine::Color& actual,
                                     const VellumEngine::Color& expected);

}  // namespace QuillTest
