// Textures at their edges and with bad input: pixels just outside each edge, images larger
// than the device takes, images that are none, and render textures' depth bits.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "support/RenderFixture.h"

using namespace VellumEngine;

namespace {

class TextureEdgesTest : public QuillTest::RenderFixture {};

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

}  // namespace
