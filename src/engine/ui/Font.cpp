#include "engine/ui/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

#include "engine/Console.h"

namespace VellumEngine::UI {
namespace {
constexpr const char* kStylePaths[4] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
};
constexpr const char* kFallbackPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// FreeType's own texts for its error codes (its headers build the table).
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const struct {
    int code;
    const char* text;
} kFreeTypeErrors[] =
#include FT_ERRORS_H

std::string FreeTypeErrorText(FT_Error error) {
    for (const auto& e : kFreeTypeErrors)
        if (e.text && e.code == error) return e.text;
    return "error " + std::to_string(error);
}
}  // namespace

struct Font::Faces {
    FT_Library library = nullptr;
    FT_Face style[4] = {};
    FT_Face fallback = nullptr;
    // Slots 0 to 3 follow the style array and slot 4 is the fallback. Zero means not set yet, so
    // the first positive size always reaches FreeType.
    int sizeOf[5] = {};  // pixel size each face is set to

    FT_Face Open(const std::string& path) {
        FT_Face face = nullptr;
        const FT_Error error = library ? FT_New_Face(library, path.c_str(), 0, &face) : FT_Err_Invalid_Library_Handle;
        if (error == 0) return face;
        std::error_code ignored;
        if (library && std::filesystem::is_regular_file(path, ignored))
            Console::Write(LogType::Warning, "UI font damaged: " + path + " (FreeType: " + FreeTypeErrorText(error) + ")");
        else
            Console::Write(LogType::Warning, "UI font missing: " + path);
        return nullptr;
    }
    void SetSize(FT_Face face, int slot, int pixelSize) {
        if (sizeOf[slot] == pixelSize) return;
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
        sizeOf[slot] = pixelSize;
    }
    ~Faces() {
        for (FT_Face f : style)
            if (f) FT_Done_Face(f);
        if (fallback) FT_Done_Face(fallback);
        if (library) FT_Done_FreeType(library);
    }
};

const char* Font::RegularPath() { return kStylePaths[0]; }
const char* Font::FallbackPath() { return kFallbackPath; }

Font::Files Font::DefaultFiles() {
    return {{kStylePaths[0], kStylePaths[1], kStylePaths[2], kStylePaths[3]}, kFallbackPath};
}

Font::Font() : Font(DefaultFiles()) {}

Font::Font(const Files& files) : Object("DejaVu Sans"), faces_(std::make_unique<Faces>()) {
    if (FT_Init_FreeType(&faces_->library) != 0) {
        Console::Write(LogType::Error, "FreeType could not start: UI text is not laid out");
        faces_->library = nullptr;
        return;
    }
    for (int s = 0; s < 4; ++s) faces_->style[s] = faces_->Open(files.style[s]);
    faces_->fallback = faces_->Open(files.fallback);
}

// Defined here because unique_ptr needs the complete Faces type to delete it.
Font::~Font() = default;

std::shared_ptr<Font> Font::Default() {
    static std::shared_ptr<Font> font = std::make_shared<Font>();
    return font;
}

FontMetrics Font::Metrics(int pixelSize) {
    FT_Face face = faces_->style[0] ? faces_->style[0] : faces_->fallback;
    if (!face || pixelSize <= 0) return {};
    faces_->SetSize(face, face == faces_->fallback ? 4 : 0, pixelSize);
    const FT_Size_Metrics& m = face->size->metrics;
    // FreeType gives these in 1/64 pixel, so 960 becomes 15. Its descender is negative below the
    // baseline, hence the sign change.
    return {float(m.ascender) / 64.0f, float(-m.descender) / 64.0f, float(m.height) / 64.0f};
}

Font::GlyphTable& Font::TableOf(int pixelSize, int style) {
    pixelSize = std::clamp(pixelSize, 1, 4096);
    for (const auto& t : tables_)
        if (t->pixelSize == pixelSize && t->style == style) return t->glyphs;
    tables_.push_back(std::make_unique<SizedTable>(SizedTable{pixelSize, style, {}}));
    return tables_.back()->glyphs;
}

const GlyphInfo& Font::Remember(std::uint64_t key, char32_t c, int pixelSize, int style, const GlyphInfo& info) {
    const GlyphInfo& kept = glyphs_[key] = info;
    if (c < kTableSize) TableOf(pixelSize, style)[c] = &kept;
    return kept;
}

const GlyphInfo& Font::Glyph(char32_t c, int pixelSize, FontStyle style) {
    pixelSize = std::clamp(pixelSize, 1, 4096);
    int s = int(style) & 3;
    std::uint64_t key = std::uint64_t(c & 0x1FFFFF) | (std::uint64_t(s) << 21) | (std::uint64_t(pixelSize) << 23);
    auto found = glyphs_.find(key);
    if (found != glyphs_.end()) {
        atlas_.Touch(found->second.page);
        if (c < kTableSize) TableOf(pixelSize, s)[c] = &found->second;
        return found->second;
    }

    GlyphInfo info;
    FT_Face face = faces_->style[s] ? faces_->style[s] : faces_->style[0];
    int slot = faces_->style[s] ? s : 0;
    FT_UInt index = face ? FT_Get_Char_Index(face, FT_ULong(c)) : 0;
    if (index == 0 && faces_->fallback) {
        if (FT_UInt other = FT_Get_Char_Index(faces_->fallback, FT_ULong(c)); other != 0 || !face) {
            face = faces_->fallback, slot = 4, index = other;
        }
    }
    if (!face) return Remember(key, c, pixelSize, s, info);
    faces_->SetSize(face, slot, pixelSize);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return Remember(key, c, pixelSize, s, info);
    FT_GlyphSlot g = face->glyph;
    info.advance = float(g->advance.x) / 64.0f;
    info.left = float(g->bitmap_left);
    info.top = float(g->bitmap_top);
    info.width = float(g->bitmap.width);
    info.height = float(g->bitmap.rows);
    GlyphAtlas::Place place;
    int emptied = -1;
    if (atlas_.Add(int(g->bitmap.width), int(g->bitmap.rows), g->bitmap.buffer, g->bitmap.pitch, place, emptied)) {
        info.page = place.page, info.uvMin = place.uvMin, info.uvMax = place.uvMax;
    } else if (!tooLargeReported_) {
        tooLargeReported_ = true;
        Console::Write(LogType::Warning, "a UI glyph is larger than an atlas page: it draws blank");
    }
    if (emptied >= 0) {  // its glyphs are rendered again when next asked for
        ++pagesEmptied_;
        for (auto it = glyphs_.begin(); it != glyphs_.end();)
            it = it->second.page == emptied && it->second.width > 0 ? glyphs_.erase(it) : std::next(it);
        for (const auto& t : tables_) t->glyphs.fill(nullptr);
    }
    return Remember(key, c, pixelSize, s, info);
}

}  // namespace VellumEngine::UI
