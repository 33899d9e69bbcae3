/*
 * Packs glyph bitmaps into one texture, left to right on shelves stacked upwards. Add starts a new
 * shelf when the current one is too short, uploads the pixels and returns their place as texture
 * coordinates. Space is never given back.
 */
#include "engine/ui/GlyphAtlas.h"

#include <algorithm>

namespace VellumEngine::UI {

GlyphAtlas::GlyphAtlas() : texture_(std::make_shared<Texture2D>(kSize, kSize, TextureFormat::Alpha8)) {}

bool GlyphAtlas::Add(int width, int height, const std::uint8_t* coverage, int pitch, Vector2& uvMin, Vector2& uvMax) {
    if (width <= 0 || height <= 0) {
        uvMin = uvMax = {0, 0};
        return true;
    }
    constexpr int kGap = 1;  // keeps filtering from bleeding between glyphs
    if (width + 2 * kGap > kSize || height + 2 * kGap > kSize) return false;
    // With shelfX_ at 1000, a 24 pixel glyph needs 1025 columns with its gap, so it opens a new
    // shelf.
    if (shelfX_ + width + kGap > kSize) {
        shelfY_ += shelfHeight_ + kGap;
        shelfX_ = kGap;
        shelfHeight_ = 0;
    }
    if (shelfY_ + height + kGap > kSize) return false;
    // Texture rows run bottom up: the glyph's top row goes highest.
    rows_.resize(size_t(width) * size_t(height));
    for (int r = 0; r < height; ++r)
        std::copy(coverage + r * pitch, coverage + r * pitch + width, rows_.begin() + (height - 1 - r) * width);
    texture_->SetPixelData(shelfX_, shelfY_, width, height, rows_.data());
    uvMin = {float(shelfX_) / kSize, float(shelfY_) / kSize};
    uvMax = {float(shelfX_ + width) / kSize, float(shelfY_ + height) / kSize};
    shelfX_ += width + kGap;
    // The tallest glyph so far decides where the next shelf starts.
    if (height > shelfHeight_) shelfHeight_ = height;
    ++version_;
    return true;
}

}  // namespace VellumEngine::UI
