#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/render/Texture2D.h"

namespace VellumEngine::UI {

// Textures that hold the rendered glyphs of a font, one byte of coverage a pixel, packed
// in shelves; each new glyph goes to its page's GL texture as it is added. When the page
// being filled is full a new page opens, up to the page budget; past it, the page that has
// gone unused longest is emptied for the new glyphs once it has been idle for idleFrames
// frames (else one more page opens: glyphs in use are never dropped). Whoever keeps a
// glyph's place watches its page's generation, which counts up when the page is emptied.
class GlyphAtlas {
public:
    static constexpr int kPageSize = 1024;
    int pageBudget = 4;
    int idleFrames = 30;

    struct Place {
        int page = 0;
        Vector2 uvMin, uvMax;
    };

    GlyphAtlas();

    // Copies a coverage bitmap (rows top down) in. False when it can never fit a page.
    // emptied is the page that was emptied to make room, or -1: the glyphs on it are gone.
    bool Add(int width, int height, const std::uint8_t* coverage, int pitch, Place& place, int& emptied);
    // Marks a page as in use this frame.
    void Touch(int page);

    int pageCount() const { return int(pages_.size()); }
    const std::shared_ptr<Texture2D>& texture(int page = 0) const { return pages_[size_t(page)].texture; }
    unsigned generation(int page) const { return pages_[size_t(page)].generation; }
    // Counts up with every change of the pixels.
    unsigned version() const { return version_; }

private:
    struct Page {
        std::shared_ptr<Texture2D> texture;
        int shelfX = 1, shelfY = 1, shelfHeight = 0;
        long long lastUsed = 0;  // frame
        unsigned generation = 0;
    };
    static bool Fits(const Page& page, int width, int height);
    // The page to fill once the current one is full: a new one, or an idle one emptied.
    int NextPage(int& emptied);

    std::vector<Page> pages_;
    int current_ = 0;
    std::vector<std::uint8_t> rows_;
    unsigned version_ = 0;
};

}  // namespace VellumEngine::UI
