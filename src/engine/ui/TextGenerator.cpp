#include "engine/ui/TextGenerator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace VellumEngine::UI {

namespace {

// The character that starts at s[i] (n bytes in all) and its length in bytes; a byte that
// begins no valid sequence is U+FFFD, one byte long.
inline size_t DecodeOne(const unsigned char* s, size_t n, size_t i, char32_t& out) {
    unsigned char b = s[i];
    if (b < 0x80) return out = b, 1;
    int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0 && i + size_t(extra) < n;
    for (int k = 1; ok && k <= extra; ++k) {
        if ((s[i + size_t(k)] & 0xC0) != 0x80) ok = false;
        else c = (c << 6) | (s[i + size_t(k)] & 0x3F);
    }
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) return out = 0xFFFD, 1;
    return out = c, size_t(extra) + 1;
}

// Whether the eight bytes at s are all ASCII.
inline bool EightAscii(const unsigned char* s) {
    std::uint64_t word;
    std::memcpy(&word, s, 8);
    return (word & 0x8080808080808080ull) == 0;
}

}  // namespace

void TextGenerator::Decode(std::string_view text, std::vector<char32_t>& out) {
    out.resize(text.size());  // at most one character a byte
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    char32_t* o = out.data();
    for (size_t i = 0; i < n;) {
        if (i + 8 <= n && EightAscii(s + i)) {
            for (size_t k = 0; k < 8; ++k) o[k] = s[i + k];
            o += 8, i += 8;
        } else if (s[i] < 0x80) {
            *o++ = s[i++];
        } else {
            i += DecodeOne(s, n, i, *o++);
        }
    }
    out.resize(size_t(o - out.data()));
}

int TextGenerator::CharCount(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    int count = 0;
    char32_t ignored;
    for (size_t i = 0; i < n;) {
        if (i + 8 <= n && EightAscii(s + i)) i += 8, count += 8;
        else i += s[i] < 0x80 ? 1 : DecodeOne(s, n, i, ignored), ++count;
    }
    return count;
}

namespace {

// Writes a glyph's four vertices (upper-left, upper-right, lower-right, lower-left; z 0)
// over quad. The mesh of a long text is hundreds of kilobytes, and written field by field
// its stores take longer than all of the layout: with GCC and Clang the 112 bytes are put
// together in registers and go out in seven 16-byte stores, elsewhere in four a vertex.
static_assert(std::endian::native == std::endian::little && sizeof(UIVertex) == 28 && offsetof(UIVertex, color) == 12 &&
              offsetof(UIVertex, uv0) == 16 && offsetof(UIVertex, page) == 24);
inline void WriteQuad(UIVertex* quad, float x0, float x1, float y0, float y1, Color32 color, Vector2 uvMin, Vector2 uvMax,
                      std::uint16_t page) {
    auto* bytes = reinterpret_cast<unsigned char*>(quad);
#if defined(__GNUC__)
    typedef float Four __attribute__((vector_size(16)));
    const float c = std::bit_cast<float>(color), p = std::bit_cast<float>(std::uint32_t(page)), z = 0;
    const float u0 = uvMin.x, u1 = uvMax.x, v0 = uvMin.y, v1 = uvMax.y;
    auto store = [&bytes](const Four& word) {
        std::memcpy(bytes, &word, 16);
        bytes += 16;
    };
    store(Four{x0, y0, z, c});  // the words of the four vertices in a row: x y z colour u v page
    store(Four{u0, v1, p, x1});
    store(Four{y0, z, c, u1});
    store(Four{v1, p, x1, y1});
    store(Four{z, c, u1, v0});
    store(Four{p, x0, y1, z});
    store(Four{c, u0, v0, p});
#else
    auto pair = [](float low, float high) {
        return std::uint64_t(std::bit_cast<std::uint32_t>(low)) | std::uint64_t(std::bit_cast<std::uint32_t>(high)) << 32;
    };
    const std::uint64_t zAndColor = std::uint64_t(std::bit_cast<std::uint32_t>(color)) << 32;
    auto vertex = [&](float x, float y, float u, float v) {
        const std::uint64_t words[3] = {pair(x, y), zAndColor, pair(u, v)};
        std::memcpy(bytes, words, sizeof words);
        std::memcpy(bytes + 24, &page, 2);
        bytes += sizeof(UIVertex);
    };
    vertex(x0, y0, uvMin.x, uvMax.y);
    vertex(x1, y0, uvMax.x, uvMax.y);
    vertex(x1, y1, uvMax.x, uvMin.y);
    vertex(x0, y1, uvMin.x, uvMin.y);
#endif
}

// A tag's characters as ASCII ('?' for the others) into buffer, which holds them all.
std::string_view Ascii(const std::vector<char32_t>& chars, size_t from, size_t to, char* buffer) {
    for (size_t k = from; k < to; ++k) buffer[k - from] = chars[k] < 0x80 ? char(chars[k]) : '?';
    return {buffer, to - from};
}

int HexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool ParseColor(std::string_view v, Color32& out) {
    static constexpr struct { std::string_view name; Color32 c; } kNames[] = {
        {"black", {0, 0, 0, 255}},     {"white", {255, 255, 255, 255}}, {"red", {255, 0, 0, 255}},
        {"green", {0, 128, 0, 255}},   {"blue", {0, 0, 255, 255}},      {"yellow", {255, 255, 0, 255}},
        {"cyan", {0, 255, 255, 255}},  {"magenta", {255, 0, 255, 255}}, {"grey", {128, 128, 128, 255}},
        {"orange", {255, 165, 0, 255}},
    };
    for (const auto& n : kNames)
        if (v == n.name) return out = n.c, true;
    if (v.size() != 7 && v.size() != 9) return false;
    if (v[0] != '#') return false;
    for (size_t k = 1; k < v.size(); ++k)
        if (HexDigit(v[k]) < 0) return false;
    auto hex = [&](size_t at) { return std::uint8_t(HexDigit(v[at]) * 16 + HexDigit(v[at + 1])); };
    out = {hex(1), hex(3), hex(5), v.size() == 9 ? hex(7) : std::uint8_t(255)};
    return true;
}

// A number attribute "name=value" inside a quad tag; fallback when absent or malformed.
float QuadAttribute(const std::string& tag, const char* name, float fallback) {
    // The leading space makes the name match as a whole word, not as the tail of a longer one.
    std::string key = std::string(" ") + name + "=";
    size_t at = tag.find(key);
    if (at == std::string::npos) return fallback;
    const char* start = tag.c_str() + at + key.size();
    char* end = nullptr;
    float v = std::strtof(start, &end);
    return end == start || !std::isfinite(v) || v < 0 ? fallback : v;
}

}  // namespace

float TextGenerator::Layout(std::string_view text, const TextGenerationSettings& st, bool wrap) {
    Decode(text, chars_);
    const size_t n = chars_.size();
    layout_.resize(n);  // every field of every character is set below
    lines_.clear();
    Font* font = st.font ? st.font.get() : Font::Default().get();
    GlyphAtlas& atlas = font->atlas();
    float scale = st.scaleFactor > 0 ? st.scaleFactor : 1;
    auto pixels = [&](float size) { return std::max(1, int(std::lround(size * scale))); };

    // Styles from the markup, glyphs, advances and what each character adds to its line's
    // height. The line pass below does no calls: its running sums stay in registers.
    std::vector<bool>& bold = boldStack_;  // members: their buffers are kept between layouts
    std::vector<bool>& italic = italicStack_;
    std::vector<int>& sizes = sizeStack_;
    std::vector<Color32>& colors = colorStack_;
    bold.assign(1, (int(st.fontStyle) & 1) != 0), italic.assign(1, (int(st.fontStyle) & 2) != 0);
    sizes.assign(1, std::max(1, st.fontSize));
    colors.assign(1, Color32::From(st.color));
    // What the markup has set as of the last tag, with the glyph table of that size and style.
    // A page used this frame is never emptied in it, so a pass touches each page once (the
    // first 64 pages are tracked).
    int pixelSizeOf = -1, pixelSize = 0;  // the pixel size of the last font size met
    FontMetrics sizeMetrics;              // its metrics: the font sets its face's size once per change
    FontStyle style = FontStyle::Normal;
    Color32 color;
    const Font::GlyphTable* table = nullptr;
    int tableSize = -1;
    FontStyle tableStyle = FontStyle::Normal;
    auto restyle = [&] {
        style = FontStyle((bold.back() ? 1 : 0) | (italic.back() ? 2 : 0));
        color = colors.back();
        if (sizes.back() != pixelSizeOf) {
            pixelSizeOf = sizes.back(), pixelSize = pixels(float(pixelSizeOf));
            sizeMetrics = font->Metrics(pixelSize);
        }
        if (pixelSize != tableSize || style != tableStyle) table = &font->Table(pixelSize, style), tableSize = pixelSize, tableStyle = style;
    };
    restyle();
    std::uint64_t touched = 0;
    // Locals, not members: the stores of the characters' records could alias the members,
    // which would be loaded again for every character.
    const char32_t* const chars = chars_.data();
    CharLayout* const layout = layout_.data();
    const bool richText = st.richText;
    for (size_t i = 0; i < n;) {
        const char32_t c = chars[i];
        if (c == '<' && richText) [[unlikely]] {
            size_t close = i + 1;
            while (close < n && chars[close] != '>' && chars[close] != '<' && close - i < 512) ++close;
            if (close < n && chars[close] == '>') {
                char buffer[512];
                const std::string_view tag = Ascii(chars_, i + 1, close, buffer);
                bool known = true, quad = false;
                float quadWidth = 0, quadHeight = 0;
                if (tag == "b") bold.push_back(true);
                else if (tag == "i") italic.push_back(true);
                else if (tag == "/b" && bold.size() > 1) bold.pop_back();
                else if (tag == "/i" && italic.size() > 1) italic.pop_back();
                else if (tag == "/size" && sizes.size() > 1) sizes.pop_back();
                else if (tag == "/color" && colors.size() > 1) colors.pop_back();
                else if (tag.starts_with("size=") && tag.size() > 5 && tag.size() < 10 &&
                         tag.find_first_not_of("0123456789", 5) == std::string_view::npos) {
                    int size = 0;
                    for (char d : tag.substr(5)) size = size * 10 + (d - '0');
                    sizes.push_back(std::clamp(size, 1, 1000));
                } else if (tag.starts_with("color=")) {
                    Color32 parsed;
                    known = ParseColor(tag.substr(6), parsed);
                    if (known) colors.push_back(parsed);
                } else if (tag.starts_with("quad") && (tag.size() == 4 || tag[4] == ' ') && tag.back() == '/') {
                    const std::string attributes(tag);
                    float size = QuadAttribute(attributes, "size", float(sizes.back()));
                    float width = QuadAttribute(attributes, "width", 1);
                    quad = true;
                    quadHeight = std::min(size, 1000.0f) * scale;
                    quadWidth = quadHeight * std::min(width, 100.0f);
                } else known = false;
                if (known) {
                    // The tag's characters, styled as what follows them, draw nothing; a quad
                    // tag's "<" is its placeholder.
                    restyle();
                    for (size_t k = i; k <= close; ++k) {  // field by field: a record built aside stalls its copy
                        CharLayout& m = layout[k];
                        m.glyph = nullptr;
                        m.advance = m.ascent = m.lineHeight = 0;
                        m.size = pixelSize, m.color = color, m.style = std::uint8_t(style), m.flags = kMarkup;
                    }
                    if (quad) {
                        CharLayout& placeholder = layout[i];
                        placeholder.flags |= kQuad;
                        placeholder.advance = quadWidth;
                        placeholder.ascent = placeholder.lineHeight = quadHeight;
                    }
                    i = close + 1;
                    continue;
                }
            }
        }
        CharLayout& cl = layout[i];
        cl.size = pixelSize;
        cl.style = std::uint8_t(style);
        cl.color = color;
        cl.ascent = sizeMetrics.ascender, cl.lineHeight = sizeMetrics.lineHeight;
        if (c == '\n' || c == '\r') [[unlikely]] {
            cl.glyph = nullptr;
            cl.flags = kBreak;
            cl.advance = cl.ascent = cl.lineHeight = 0;
        } else if (c == '\t') [[unlikely]] {
            cl.glyph = nullptr;
            cl.flags = kSpace | kTab;
            cl.advance = 4 * font->Glyph(' ', pixelSize, style).advance;  // the tab stops' distance, for now
        } else {
            const GlyphInfo* g = c < Font::kTableSize ? (*table)[c] : nullptr;
            if (!g) [[unlikely]]
                g = &font->Glyph(c, pixelSize, style);
            const std::uint64_t bit = g->page < 64 ? std::uint64_t(1) << g->page : 0;
            if (!(touched & bit)) [[unlikely]]
                atlas.Touch(g->page), touched |= bit;
            cl.glyph = g;
            cl.advance = g->advance;
            cl.flags = c == ' ' ? kGlyph | kSpace : kGlyph;
        }
        ++i;
    }

    // Lines: each with its width without trailing spaces, and the largest ascent and line
    // height of its characters (glyphs, spaces, tabs and quads).
    const float maxWidth = wrap && st.horizontalOverflow == HorizontalWrapMode::Wrap ? st.generationExtents.x * scale : 0;
    const float limit = maxWidth > 0 ? maxWidth + 0.01f : std::numeric_limits<float>::infinity();  // a pen past it wraps
    struct Extent {
        float width = 0, ascent = 0, height = 0;
        void Add(const CharLayout& cl, float pen) {
            if (!(cl.flags & kSpace)) width = pen;
            ascent = std::max(ascent, cl.ascent), height = std::max(height, cl.lineHeight);
        }
    };
    Extent line, atSpace;  // the current line's, and its part up to its last space
    auto endLine = [&](int start, int end, const Extent& e) { lines_.push_back({start, end, e.width, e.ascent, e.height}); };
    int lineStart = 0, lastSpace = -1;
    float pen = 0;
    bool visible = false;  // the line has a character with width before the current one
    for (size_t i = 0; i < n; ++i) {
        CharLayout& cl = layout[i];
        if (cl.flags & kBreak) [[unlikely]] {
            if (chars[i] == '\r' && i + 1 < n && (layout[i + 1].flags & kBreak) && chars[i + 1] == '\n') continue;  // "\r\n" breaks at its "\n"
            line.width = pen;
            endLine(lineStart, int(i) + 1, line);
            lineStart = int(i) + 1, lastSpace = -1, pen = 0, visible = false, line = {};
            continue;
        }
        if (cl.flags & kTab) [[unlikely]] {  // to the next tab stop of the line
            const float stop = cl.advance;
            cl.advance = stop > 0 ? (std::floor(pen / stop + 1e-4f) + 1) * stop - pen : 0;
        }
        const float adv = cl.advance;
        const bool space = cl.flags & kSpace;
        if (pen + adv > limit && adv > 0 && !space) [[unlikely]] {
            if (lastSpace >= lineStart) {
                endLine(lineStart, lastSpace + 1, atSpace);
                lineStart = lastSpace + 1;
                pen = 0, line = {};
                for (size_t k = size_t(lineStart); k < i; ++k) {
                    pen += layout[k].advance;
                    line.Add(layout[k], pen);
                }
            } else if (visible) {
                endLine(lineStart, int(i), line);
                lineStart = int(i), pen = 0, line = {};
            }
            lastSpace = -1;
        }
        visible |= adv > 0;
        pen += adv;
        line.Add(cl, pen);
        if (space) lastSpace = int(i), atSpace = line;
    }
    endLine(lineStart, int(n), line);

    float total = 0;
    FontMetrics base = font->Metrics(pixels(float(std::max(1, st.fontSize))));
    for (Line& l : lines_) {
        if (l.height == 0) l.ascent = base.ascender, l.height = base.lineHeight;
        l.height *= st.lineSpacing;
        total += l.height;
    }
    return total;
}

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& st) {
    Font* font = st.font ? st.font.get() : Font::Default().get();
    const std::uint64_t emptiedBefore = font->pagesEmptied();
    Layout(text, st, true);
    // The glyphs the layout took are current unless a page was emptied meanwhile.
    const bool glyphsCurrent = font->pagesEmptied() == emptiedBefore;
    float scale = st.scaleFactor > 0 ? st.scaleFactor : 1;
    float W = st.generationExtents.x * scale, H = st.generationExtents.y * scale;

    // Vertical overflow: the lines that end below the rectangle are cut.
    size_t kept = lines_.size();
    float block = 0;
    for (size_t k = 0; k < lines_.size(); ++k) {
        if (st.verticalOverflow == VerticalWrapMode::Truncate && H > 0 && block + lines_[k].height > H + 0.5f) {
            kept = k;
            break;
        }
        block += lines_[k].height;
    }
    lineCount_ = int(kept);
    lineStarts_.clear();
    for (size_t k = 0; k < kept; ++k) lineStarts_.push_back(lines_[k].start);

    int anchor = int(st.textAnchor);
    int column = anchor % 3, row = anchor / 3;
    float top = (1 - st.pivot.y) * H - (row == 0 ? 0 : row == 1 ? (H - block) / 2 : H - block);
    float left = -st.pivot.x * W;
    float inv = 1 / scale;

    size_t visibleChars = kept == 0 ? 0 : size_t(lines_[kept - 1].end);
    // Every vertex is written over in place: a buffer of the same size is not filled first.
    verts_.resize(visibleChars * 4);
    UIVertex* out = verts_.data();
    pages_.clear();
    std::uint64_t seen = 0;  // pages listed, the first 64
    int lastPage = -1;
    float y = top;
    for (size_t k = 0; k < kept; ++k) {
        const Line& line = lines_[k];
        float baseline = y - line.ascent;
        float pen = left + (column == 0 ? 0 : column == 1 ? (W - line.width) / 2 : W - line.width);
        // Locals, not members: the vertex stores could alias the members, which would be
        // loaded again for every character.
        const CharLayout* const layout = layout_.data();
        for (int i = line.start, end = line.end; i < end; ++i) {
            const CharLayout& cl = layout[i];
            float x0 = pen, x1 = pen, y0 = baseline, y1 = baseline;
            Vector2 uvMin, uvMax;
            std::uint16_t page = 0;
            if (cl.flags & kGlyph) {
                const GlyphInfo& g = glyphsCurrent ? *cl.glyph : font->Glyph(chars_[size_t(i)], cl.size, FontStyle(cl.style));
                if (g.width > 0 && g.height > 0) {
                    x0 = pen + g.left, x1 = x0 + g.width;
                    y0 = baseline + g.top, y1 = y0 - g.height;
                    uvMin = g.uvMin, uvMax = g.uvMax;
                    page = std::uint16_t(g.page);
                }
            } else if (cl.flags & kQuad) {
                x1 = pen + cl.advance;
                y0 = baseline + cl.lineHeight;
            }
            if (page != lastPage) [[unlikely]] {
                lastPage = page;
                const std::uint64_t bit = page < 64 ? std::uint64_t(1) << page : 0;
                if (!(seen & bit)) {
                    seen |= bit;
                    if (std::find(pages_.begin(), pages_.end(), page) == pages_.end()) pages_.push_back(page);
                }
            }
            WriteQuad(out, x0 * inv, x1 * inv, y0 * inv, y1 * inv, cl.color, uvMin, uvMax, page);
            out += 4;
            pen += cl.advance;
        }
        y -= line.height;
    }
    return true;
}

float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& st) {
    // Without wrapping, only newlines end a line, so this is the widest paragraph, in pixels.
    Layout(text, st, false);
    float w = 0;
    for (const Line& l : lines_) w = std::max(w, l.width);
    return w;
}

float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& st) {
    // Counts every wrapped line, since cutting to the rectangle happens only in Populate; the
    // result is in pixels.
    return Layout(text, st, true);
}

}  // namespace VellumEngine::UI
