#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/ui/GlyphAtlas.h"

namespace VellumEngine::UI {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

// A glyph at one pixel size, in pixels: pen advance, the bitmap's offset from the pen
// (left, and top above the baseline), its size and its place in the atlas (page and
// texture coordinates).
struct GlyphInfo {
    float advance = 0, left = 0, top = 0, width = 0, height = 0;
    int page = 0;
    Vector2 uvMin, uvMax;
};

struct FontMetrics {
    float ascender = 0, descender = 0, lineHeight = 0;  // pixels; descender below the baseline, positive
};

// A UI font on FreeType: DejaVu Sans in four styles, with WenQuanYi Micro Hei for the
// characters DejaVu lacks (Chinese); a character neither has draws as the notdef glyph.
// Glyphs are rendered once per size and style into the font's atlas pages, again after
// their page was emptied (see GlyphAtlas). Main thread only.
class Font : public Object {
public:
    static std::shared_ptr<Font> Default();
    ~Font() override;

    // The glyph, rendered into the atlas when it is not there; its page counts as used.
    const GlyphInfo& Glyph(char32_t c, int pixelSize, FontStyle style);
    // The glyphs of the code points below kTableSize at one size and style that Glyph gave,
    // found without hashing: null for a character not asked for yet, and for every one
    // once a page was emptied. A lookup here does not count the glyph's page as used: the
    // caller touches it in the atlas.
    static constexpr char32_t kTableSize = 256;
    using GlyphTable = std::array<const GlyphInfo*, kTableSize>;
    const GlyphTable& Table(int pixelSize, FontStyle style) { return TableOf(pixelSize, int(style) & 3); }
    FontMetrics Metrics(int pixelSize);
    // How many times a page was emptied: glyph copies taken before a change may be stale.
    std::uint64_t pagesEmptied() const { return pagesEmptied_; }
    GlyphAtlas& atlas() { return atlas_; }
    // The faces' files, regular first (for tests that read them with FreeType directly).
    static const char* RegularPath();
    static const char* FallbackPath();

    // The font files: the four styles (regular, bold, italic, bold italic), then the fallback.
    struct Files {
        std::string style[4];
        std::string fallback;
    };
    static Files DefaultFiles();

    Font();  // use Default(); public for make_shared
    // A font on other files (a file that is missing or damaged is named on the console).
    explicit Font(const Files& files);

private:
    struct Faces;
    struct SizedTable {
        int pixelSize, style;
        GlyphTable glyphs;
    };
    GlyphTable& TableOf(int pixelSize, int style);
    const GlyphInfo& Remember(std::uint64_t key, char32_t c, int pixelSize, int style, const GlyphInfo& info);

    std::unique_ptr<Faces> faces_;
    std::unordered_map<std::uint64_t, GlyphInfo> glyphs_;  // its elements stay put until erased
    std::vector<std::unique_ptr<SizedTable>> tables_;      // pointers into glyphs_
    GlyphAtlas atlas_;
    bool tooLargeReported_ = false;
    std::uint64_t pagesEmptied_ = 0;
};

}  // namespace VellumEngine::UI
