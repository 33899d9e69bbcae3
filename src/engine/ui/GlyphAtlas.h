#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/render/Texture2D.h"

namespace VellumEngine::UI {

// One texture that holds the rendered glyphs of every font and size: one byte of coverage
// a pixel, packed in shelves; each new glyph goes to the GL texture as it is added.
class GlyphAtlas {
public:
    static constexpr int kSize = 1024;
    GlyphAtlas();

    // Copies a coverage bitmap (rows top down) in; false when the atlas is full.
    bool Add(int width, int height, const std::uint8_t* coverage, int pitch, Vector2& uvMin, Vector2& uvMax);
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    // Counts up with every change of the pixels.
    unsigned version() const { return version_; }

private:
    std::shared_ptr<Texture2D> texture_;
    std::vector<std::uint8_t> rows_;
    int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
    unsigned version_ = 0;
};

}  // namespace VellumEngine::UI
