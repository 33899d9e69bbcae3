// Textures at their edges and with bad input: pixels just outside each edge, images larger
// than the device takes, images that are none, and render textures' depth bits.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/url/UrlLoad.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "support/RenderFixture.h"
#include "support/TempDir.h"

using namespace VellumEngine;

namespace {

class TextureEdgesTest : public QuillTest::RenderFixture {};

// What the constructor or LoadImage throws, or "".
template <class F>
std::string Refusal(F&& call) {
    try {
        call();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

void Append32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// A PNG's signature and header for an 8-bit RGBA image of w x h, then a data chunk of a few
// bytes: the header is all a size check may read.
Bytes PngHeader(std::uint32_t w, std::uint32_t h) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Append32(png, 13);
    for (char c : std::string("IHDR")) png.push_back(std::uint8_t(c));
    Append32(png, w);
    Append32(png, h);
    for (std::uint8_t b : {8, 6, 0, 0, 0}) png.push_back(b);  // depth, RGBA, deflate, filter, no interlace
    Append32(png, 0);                                          // CRC (not checked)
    Append32(png, 4);
    for (int b : {0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x03, 0x00}) png.push_back(std::uint8_t(b));  // "IDAT", then a few bytes
    Append32(png, 0);
    return png;
}

TEST_F(TextureEdgesTest, PixelsJustOutsideEachEdgeAreNeitherWrittenNorRead) {
    const Color inside{0.2f, 0.4f, 0.6f, 0.8f};
    const Color outside{1, 0, 0, 1};
    for (TextureFormat format : {TextureFormat::RGBA32, TextureFormat::RGB24, TextureFormat::Alpha8}) {
        const int w = 5, h = 3;
        Texture2D texture(w, h, format);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) texture.SetPixel(x, y, inside);
        const Bytes before = texture.pixels();
        // Every position one step past an edge, corners included.
        for (int y = -1; y <= h; ++y) {
            texture.SetPixel(-1, y, outside);
            texture.SetPixel(w, y, outside);
        }
        for (int x = -1; x <= w; ++x) {
            texture.SetPixel(x, -1, outside);
            texture.SetPixel(x, h, outside);
        }
        EXPECT_EQ(texture.pixels(), before) << "format " << int(format);
        EXPECT_EQ(texture.pixels().size(), size_t(w * h * texture.bytesPerPixel()));

        // Reads past an edge take the nearest edge pixel.
        texture.SetPixel(w - 1, h - 1, Color{0, 1, 0, 0.5f});
        texture.SetPixel(0, 0, Color{0, 0, 1, 0.25f});
        const Color last = texture.GetPixel(w - 1, h - 1), first = texture.GetPixel(0, 0);
        EXPECT_EQ(texture.GetPixel(w, h - 1), last);
        EXPECT_EQ(texture.GetPixel(w - 1, h), last);
        EXPECT_EQ(texture.GetPixel(w, h), last);
        EXPECT_EQ(texture.GetPixel(-1, 0), first);
        EXPECT_EQ(texture.GetPixel(0, -1), first);
        EXPECT_NE(texture.GetPixel(w, 0), first) << "x = width is not the next row's first pixel";
    }
}

TEST_F(TextureEdgesTest, AnImageLargerThanTheDeviceTakesIsRefusedAsTheConstructorRefusesItsSize) {
    const int limit = GraphicsDevice::Instance().maxTextureSize();
    Texture2D texture(3, 2);
    texture.SetPixel(1, 1, Color{1, 0, 0, 1});
    const Bytes before = texture.pixels();
    const struct {
        int w, h;
    } sizes[] = {{20000, 10000}, {limit + 1, 1}, {1, limit + 1}};
    for (const auto& size : sizes) {
        const std::string expected = Refusal([&] { Texture2D(size.w, size.h); });
        ASSERT_NE(expected, "");
        EXPECT_EQ(Refusal([&] { texture.LoadImage(PngHeader(std::uint32_t(size.w), std::uint32_t(size.h))); }), expected);
        EXPECT_EQ(texture.width(), 3);
        EXPECT_EQ(texture.pixels(), before) << "a refused image leaves the texture as it was";
    }
    EXPECT_EQ(Refusal([&] { texture.LoadImage(PngHeader(20000, 10000)); }),
              "Texture2D: invalid size 20000 x 10000 (1 to " + std::to_string(limit) + " pixels a side)");

    // Within the limit the same kind of header goes on to the decoder, which finds the data wrong.
    std::string why;
    EXPECT_FALSE(texture.LoadImage(PngHeader(64, 64), &why));
    EXPECT_NE(why, "");
    EXPECT_EQ(texture.pixels(), before);
}

TEST_F(TextureEdgesTest, DecodedImagesOfEveryLayoutComeOutWhole) {
    // Each layout takes its own path through the decoder (converted channels, or none).
    for (TextureFormat format : {TextureFormat::RGBA32, TextureFormat::RGB24, TextureFormat::Alpha8}) {
        Texture2D source(7, 5, format);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) source.SetPixel(x, y, Color{x / 6.0f, y / 4.0f, 0.5f, (x + y) / 10.0f});
        Texture2D decoded(1, 1);
        ASSERT_TRUE(decoded.LoadImage(source.EncodeToPNG())) << int(format);
        ASSERT_EQ(decoded.width(), 7);
        ASSERT_EQ(decoded.height(), 5);
        EXPECT_EQ(decoded.pixels().size(), 7u * 5u * 4u);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const Color want = source.GetPixel(x, y), got = decoded.GetPixel(x, y);
                if (format == TextureFormat::Alpha8) EXPECT_EQ(got.r, want.a) << x << "," << y;  // a grey image
                else EXPECT_EQ(got, want) << int(format) << " at " << x << "," << y;
            }
    }
}

TEST_F(TextureEdgesTest, AUrlLoadOfAFileThatIsNoImageSaysSo) {
    QuillTest::TempDir dir;
    const std::string junk = dir / "junk.png", big = dir / "big.png", good = dir / "good.png";
    QuillTest::WriteFile(junk, "this is not a picture at all");
    const Bytes header = PngHeader(20000, 10000);
    QuillTest::WriteFile(big, std::string(header.begin(), header.end()));
    const Bytes png = Texture2D(4, 4).EncodeToPNG();
    QuillTest::WriteFile(good, std::string(png.begin(), png.end()));
    const struct {
        std::string path;
        std::string error;  // the start of it; "" for none
    } cases[] = {
        {junk, junk + " is not an image: "},
        {big, big + ": Texture2D: invalid size 20000 x 10000"},
        {good, ""},
        {dir / "absent.png", ""},  // the load's own failure stays
    };
    for (const auto& c : cases) {
        auto load = UrlLoad::Start(c.path);
        load->WaitUntilDone();
        const std::string before = load->error();
        auto texture = load->texture();
        ASSERT_NE(texture, nullptr);
        if (!before.empty()) {
            EXPECT_EQ(load->error(), before) << c.path;
            continue;
        }
        if (c.error.empty()) {
            EXPECT_EQ(load->error(), "") << c.path;
            EXPECT_EQ(texture->width(), 4);
        } else {
            EXPECT_EQ(load->error().substr(0, c.error.size()), c.error);
            EXPECT_EQ(texture->width(), 8) << "the placeholder";
        }
    }
}

TEST_F(TextureEdgesTest, AScriptsRenderTextureDepthIsNoneSixteenOrTwentyFourBits) {
    for (int depth : {0, 16, 24}) {
        EXPECT_EQ(Refusal([&] { RenderTexture::CheckDepth("RenderTexture", depth); }), "") << depth;
        RenderTexture target(16, 16, depth);
        EXPECT_TRUE(target.Create()) << depth;
    }
    for (int depth : {999, 32, 8, 15, 1, -16})
        EXPECT_EQ(Refusal([&] { RenderTexture::CheckDepth("RenderTexture", depth); }),
                  "RenderTexture: invalid depth " + std::to_string(depth) + " (0, 16 or 24 bits)");
    // The engine's own request of 8 bits (the blurred screenshot's) takes a 16-bit buffer.
    RenderTexture eight(16, 16, 8);
    EXPECT_EQ(eight.depth(), 8);
    EXPECT_TRUE(eight.Create());
}

}  // namespace
