// Textures on the CPU and in GL, render textures and the temporary pool.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/render/Graphics.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/TemporaryTexturePool.h"
#include "engine/render/Texture2D.h"
#include "support/RenderFixture.h"

using namespace VellumEngine;
using QuillTest::ColorNear;

namespace {
class TextureTest : public QuillTest::RenderFixture {};

// Builds a texture of the given kind as a temporary and returns the message of the
// std::invalid_argument it threw, or "" when the size was accepted. Any other exception type
// passes through and fails the test.
std::string SizeError(int w, int h, bool render) {
    try {
        if (render) RenderTexture(w, h, 0);
        else Texture2D(w, h);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}
}  // namespace

TEST_F(TextureTest, SizesOfZeroOrPastTheDeviceMaximumAreRefusedByName) {
    int limit = GraphicsDevice::Instance().maxTextureSize();
    ASSERT_GE(limit, 2048);
    struct Case {
        int w, h;
        std::string shown;
    };
    // One bad side is enough: 16 x -1 and limit + 1 x 4 each have another side that would be
    // accepted.
    for (const Case& c : {Case{0, 0, "0 x 0"}, Case{16, -1, "16 x -1"}, Case{limit + 1, 4, std::to_string(limit + 1) + " x 4"}})
        for (bool render : {false, true}) {
            std::string error = SizeError(c.w, c.h, render);
            EXPECT_NE(error.find(std::string(render ? "RenderTexture" : "Texture2D") + ": invalid size " + c.shown), std::string::npos)
                << error;
        }
    // The bound is inclusive, so a side of exactly the device maximum still works.
    EXPECT_EQ(SizeError(limit, 1, false), "");
}

TEST_F(TextureTest, PixelsRoundTripThroughGLAndPNGInEachFormat) {
    auto rgba = std::make_shared<Texture2D>(3, 2);
    rgba->SetPixel(0, 0, Color{1, 0, 0, 1});
    rgba->SetPixel(2, 1, Color{0, 0.5f, 1, 0.5f});
    // SetPixel changes the pixels on the CPU, so they are applied before the blit draws from the
    // GL texture.
    rgba->Apply();
    // Up to GL and back, through a render texture.
    auto target = std::make_shared<RenderTexture>(3, 2);
    Graphics::Blit(rgba.get(), target.get());
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 2, 1), (Color{0, 0.5f, 1, 0.5f}));
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 0, 0), (Color{1, 0, 0, 1}));

    // Starts at 1 x 1 on purpose: LoadImage has to take over the size of the image, here 3 pixels
    // wide.
    Texture2D decoded(1, 1);
    ASSERT_TRUE(decoded.LoadImage(rgba->EncodeToPNG()));
    ASSERT_EQ(decoded.width(), 3);
    EXPECT_PRED_FORMAT2(ColorNear, decoded.GetPixel(2, 1), rgba->GetPixel(2, 1));  // rows keep their order

    Texture2D rgb(2, 2, TextureFormat::RGB24);
    rgb.SetPixel(1, 1, Color{0.2f, 0.4f, 0.6f, 0.1f});
    EXPECT_PRED_FORMAT2(ColorNear, rgb.GetPixel(1, 1), (Color{0.2f, 0.4f, 0.6f, 1}));  // no alpha kept
    // 2 x 2 pixels at 3 bytes each, with no padding at the row ends.
    EXPECT_EQ(rgb.pixels().size(), 12u);
    ASSERT_TRUE(decoded.LoadImage(rgb.EncodeToPNG()));
    EXPECT_PRED_FORMAT2(ColorNear, decoded.GetPixel(1, 1), (Color{0.2f, 0.4f, 0.6f, 1}));
    // Bytes that are no image give false, not an exception.
    EXPECT_FALSE(decoded.LoadImage(Bytes{1, 2, 3}));
}

TEST_F(TextureTest, ReadPixelsTakesARectangleOfTheActiveTargetIntoPlace) {
    auto source = std::make_shared<Texture2D>(4, 4);
    // Every pixel encodes its own position, red as x / 3 and green as y / 3, so a value read later
    // tells which source pixel it came from.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) source->SetPixel(x, y, Color{x / 3.0f, y / 3.0f, 0, 1});
    // Point filtering keeps neighbouring pixels from blending into the exact values compared
    // below.
    source->setFilterMode(FilterMode::Point);
    auto target = std::make_shared<RenderTexture>(4, 4);
    Graphics::Blit(source.get(), target.get());
    // ReadPixels takes no source argument; it reads whichever render texture is active.
    RenderTexture::setActive(target.get());
    Texture2D into(3, 3, TextureFormat::RGB24);
    // The 2 x 2 block at (2, 1) lands at (1, 0). So (1, 0) shows source pixel (2, 1), and (2, 1)
    // shows source pixel (3, 2), which is red 1 and green 2/3.
    into.ReadPixels(Rect{2, 1, 2, 2}, 1, 0);
    EXPECT_PRED_FORMAT2(ColorNear, into.GetPixel(1, 0), (Color{2 / 3.0f, 1 / 3.0f, 0, 1}));
    EXPECT_PRED_FORMAT2(ColorNear, into.GetPixel(2, 1), (Color{1, 2 / 3.0f, 0, 1}));
    EXPECT_PRED_FORMAT2(ColorNear, into.GetPixel(0, 0), (Color{0, 0, 0, 1}));  // untouched
    // A rectangle reaching past both is cut at their edges.
    into.ReadPixels(Rect{3, 3, 10, 10}, 2, 2);
    // Only source pixel (3, 3) lies inside the target, and only (2, 2) inside the destination, so
    // a single pixel is copied.
    EXPECT_PRED_FORMAT2(ColorNear, into.GetPixel(2, 2), (Color{1, 1, 0, 1}));
    EXPECT_PRED_FORMAT2(ColorNear, into.GetPixel(0, 2), (Color{0, 0, 0, 1}));
    // The active target is shared by all code, so it is cleared before target is destroyed at the
    // end of the test.
    RenderTexture::setActive(nullptr);
}

TEST_F(TextureTest, GlyphRowsGoStraightIntoAnAlpha8Atlas) {
    auto atlas = std::make_shared<Texture2D>(8, 4, TextureFormat::Alpha8);
    atlas->Apply();
    const std::uint8_t glyph[] = {255, 128, 0, 64};
    // The four bytes fill a 2 x 2 block row by row from (5, 2): 255 and 128 go to y = 2, 0 and 64
    // to y = 3. No Apply follows, yet the blit below must show them.
    atlas->SetPixelData(5, 2, 2, 2, glyph);
    EXPECT_FLOAT_EQ(atlas->GetPixel(6, 2).a, 128 / 255.0f);
    auto target = std::make_shared<RenderTexture>(8, 4);
    atlas->setFilterMode(FilterMode::Point);
    Graphics::Blit(atlas.get(), target.get());
    EXPECT_NEAR(PixelOf(target.get(), 5, 2).r, 1.0f, 0.01f);  // one channel: red
    EXPECT_NEAR(PixelOf(target.get(), 5, 3).r, 0.0f, 0.01f);
    EXPECT_NEAR(PixelOf(target.get(), 6, 3).r, 64 / 255.0f, 0.01f);
}

TEST_F(TextureTest, TheTemporaryPoolLendsByKeyReusesAndFreesWhatStaysIdle) {
    TemporaryTexturePool& pool = TemporaryTexturePool::Instance();
    RenderTexture* a = RenderTexture::GetTemporary(64, 32, 0);
    RenderTexture* b = RenderTexture::GetTemporary(64, 32, 0);
    EXPECT_NE(a, b);  // both lent at once
    // The pool is a singleton and counts for everyone, so this number also relies on nothing being
    // lent when the test starts.
    EXPECT_EQ(pool.lentCount(), 2);
    RenderTexture::ReleaseTemporary(a);
    EXPECT_EQ(RenderTexture::GetTemporary(64, 32, 0), a);  // the same key gets it back
    RenderTexture::ReleaseTemporary(a);
    // The depth is part of the key: a is idle and has the right size, but was made with depth 0,
    // so a new texture is created.
    RenderTexture* deep = RenderTexture::GetTemporary(64, 32, 24);
    RenderTexture* other = RenderTexture::GetTemporary(64, 32, 0, RenderTextureFormat::ARGB32);  // Default is ARGB32
    EXPECT_NE(deep, a);
    EXPECT_EQ(other, a);
    EXPECT_EQ(deep->depth(), 24);
    // Live textures are the lent and the idle ones together: a, b and deep.
    EXPECT_EQ(pool.liveCount(), 3);
    RenderTexture::ReleaseTemporary(other);
    RenderTexture::ReleaseTemporary(deep);
    EXPECT_EQ(pool.lentCount(), 1);  // b still out

    // After exactly kIdleFrames frames the released textures are still there; they go only once
    // that limit is passed, which the two further frames ensure.
    Frames(TemporaryTexturePool::kIdleFrames);
    EXPECT_EQ(pool.liveCount(), 3);
    Frames(2);
    EXPECT_EQ(pool.liveCount(), 1);  // the idle ones went; b is lent and stays
    RenderTexture::ReleaseTemporary(b);
    RenderTexture::ReleaseTemporary(b);  // twice, or one not from the pool: ignored
    auto own = std::make_shared<RenderTexture>(8, 8);
    RenderTexture::ReleaseTemporary(own.get());
    EXPECT_EQ(pool.lentCount(), 0);
}
