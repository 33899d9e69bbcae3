#include "engine/ui/GlyphAtlas.h"

namespace VellumEngine::UI {

GlyphAtlas::GlyphAtlas() : texture_(std::make_shared<Texture2D>(kSize, kSize)) {
    auto& px = texture_->pixels();
    for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255, px[i + 3] = 0;
}

bool GlyphAtlas::Add(int width, int height, const std::uint8_t* coverage, int pitch, Vector2& uvMin, Vector2& uvMax) {
    if (width <= 0 || height <= 0) {
        uvMin = uvMax = {0, 0};
        return true;
    }
    constexpr int kGap = 1;  // keeps filtering from bleeding between glyphs
    if (width + 2 * kGap > kSize || height + 2 * kGap > kSize) return false;
    if (shelfX_ + width + kGap > kSize) {
        shelfY_ += shelfHeight_ + kGap;
        shelfX_ = kGap;
        shelfHeight_ = 0;
    }
    if (shelfY_ + height + kGap > kSize) return false;
    auto& px = texture_->pixels();
    // Texture rows run bottom up: the glyph's top row goes highest.
    for (int r = 0; r < height; ++r) {
        int ty = shelfY_ + (height - 1 - r);
        for (int c = 0; c < width; ++c) px[(size_t(ty) * kSize + size_t(shelfX_ + c)) * 4 + 3] = coverage[r * pitch + c];
    }
    uvMin = {float(shelfX_) / kSize, float(shelfY_) / kSize};
    uvMax = {float(shelfX_ + width) / kSize, float(shelfY_ + height) / kSize};
    shelfX_ += width + kGap;
    if (height > shelfHeight_) shelfHeight_ = height;
    ++version_;
    return true;
}

}  // namespace VellumEngine::UI
