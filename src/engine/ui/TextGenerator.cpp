#include "engine/ui/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace VellumEngine::UI {

void TextGenerator::Decode(std::string_view text, std::vector<char32_t>& out) {
    out.clear();
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i];
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + size_t(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            if ((s[i + size_t(k)] & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (s[i + size_t(k)] & 0x3F);
        }
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (ok && (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += size_t(extra) + 1;
    }
}

namespace {

std::string Ascii(const std::vector<char32_t>& chars, size_t from, size_t to) {
    std::string s;
    s.reserve(to - from);
    for (size_t k = from; k < to; ++k) s.push_back(chars[k] < 0x80 ? char(chars[k]) : '?');
    return s;
}

bool ParseColor(const std::string& v, Color32& out) {
    static const struct { const char* name; Color32 c; } kNames[] = {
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
        if (!std::isxdigit(static_cast<unsigned char>(v[k]))) return false;
    auto hex = [&](size_t at) { return std::uint8_t(std::strtoul(v.substr(at, 2).c_str(), nullptr, 16)); };
    out = {hex(1), hex(3), hex(5), v.size() == 9 ? hex(7) : std::uint8_t(255)};
    return true;
}

// A number attribute "name=value" inside a quad tag; fallback when absent or malformed.
float QuadAttribute(const std::string& tag, const char* name, float fallback) {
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
    size_t n = chars_.size();
    layout_.assign(n, CharLayout{});
    lines_.clear();
    Font* font = st.font ? st.font.get() : Font::Default().get();
    float scale = st.scaleFactor > 0 ? st.scaleFactor : 1;
    auto pixels = [&](float size) { return std::max(1, int(std::lround(size * scale))); };

    // Styles, from the markup.
    std::vector<bool> bold{(int(st.fontStyle) & 1) != 0}, italic{(int(st.fontStyle) & 2) != 0};
    std::vector<int> sizes{std::max(1, st.fontSize)};
    std::vector<Color32> colors{Color32::From(st.color)};
    int pixelSizeOf = -1, pixelSize = 0;  // the pixel size of the last font size met
    for (size_t i = 0; i < n; ++i) {
        CharLayout& cl = layout_[i];
        if (st.richText && chars_[i] == '<' && !cl.markup) {
            size_t close = i + 1;
            while (close < n && chars_[close] != '>' && chars_[close] != '<' && close - i < 512) ++close;
            if (close < n && chars_[close] == '>') {
                std::string tag = Ascii(chars_, i + 1, close);
                bool known = true;
                if (tag == "b") bold.push_back(true);
                else if (tag == "i") italic.push_back(true);
                else if (tag == "/b" && bold.size() > 1) bold.pop_back();
                else if (tag == "/i" && italic.size() > 1) italic.pop_back();
                else if (tag == "/size" && sizes.size() > 1) sizes.pop_back();
                else if (tag == "/color" && colors.size() > 1) colors.pop_back();
                else if (tag.rfind("size=", 0) == 0 && tag.size() > 5 && tag.size() < 10 &&
                         tag.find_first_not_of("0123456789", 5) == std::string::npos)
                    sizes.push_back(std::clamp(std::atoi(tag.c_str() + 5), 1, 1000));
                else if (tag.rfind("color=", 0) == 0) {
                    Color32 c;
                    known = ParseColor(tag.substr(6), c);
                    if (known) colors.push_back(c);
                } else if (tag.rfind("quad", 0) == 0 && (tag.size() == 4 || tag[4] == ' ') && tag.back() == '/') {
                    float size = QuadAttribute(tag, "size", float(sizes.back()));
                    float width = QuadAttribute(tag, "width", 1);
                    cl.quad = true;
                    cl.quadHeight = std::min(size, 1000.0f) * scale;
                    cl.quadWidth = cl.quadHeight * std::min(width, 100.0f);
                } else known = false;
                if (known)
                    for (size_t k = i; k <= close; ++k) layout_[k].markup = true;
            }
        }
        if (sizes.back() != pixelSizeOf) pixelSizeOf = sizes.back(), pixelSize = pixels(float(pixelSizeOf));
        cl.size = pixelSize;
        cl.style = FontStyle((bold.back() ? 1 : 0) | (italic.back() ? 2 : 0));
        cl.color = colors.back();
    }
    // Advances.
    for (size_t i = 0; i < n; ++i) {
        CharLayout& cl = layout_[i];
        if (cl.quad) cl.advance = cl.quadWidth;
        else if (!cl.markup && !IsBreak(i) && chars_[i] != '\t')
            cl.advance = font->Glyph(chars_[i], cl.size, cl.style).advance;
    }

    // Lines.
    float maxWidth = wrap && st.horizontalOverflow == HorizontalWrapMode::Wrap ? st.generationExtents.x * scale : 0;
    auto isSpace = [&](size_t i) { return !layout_[i].markup && (chars_[i] == ' ' || chars_[i] == '\t'); };
    auto endLine = [&](int start, int end) { lines_.push_back({start, end, 0, 0, 0}); };
    int lineStart = 0, lastSpace = -1;
    float pen = 0;
    bool visible = false;  // the line has a character with width before the current one
    for (size_t i = 0; i < n; ++i) {
        if (IsBreak(i)) {
            if (chars_[i] == '\r' && i + 1 < n && chars_[i + 1] == '\n' && !layout_[i + 1].markup) continue;
            endLine(lineStart, int(i) + 1);
            lineStart = int(i) + 1, lastSpace = -1, pen = 0, visible = false;
            continue;
        }
        if (chars_[i] == '\t' && !layout_[i].markup) {  // to the next tab stop of the line
            float stop = 4 * font->Glyph(' ', layout_[i].size, layout_[i].style).advance;
            layout_[i].advance = stop > 0 ? (std::floor(pen / stop + 1e-4f) + 1) * stop - pen : 0;
        }
        float adv = layout_[i].advance;
        if (maxWidth > 0 && adv > 0 && !isSpace(i) && pen + adv > maxWidth + 0.01f) {
            if (lastSpace >= lineStart) {
                endLine(lineStart, lastSpace + 1);
                lineStart = lastSpace + 1;
                pen = 0;
                for (size_t k = size_t(lineStart); k < i; ++k) pen += layout_[k].advance;
            } else if (visible) {
                endLine(lineStart, int(i));
                lineStart = int(i), pen = 0;
            }
            lastSpace = -1;
        }
        if (isSpace(i)) lastSpace = int(i);
        if (adv > 0) visible = true;
        pen += adv;
    }
    endLine(lineStart, int(n));

    float total = 0;
    FontMetrics base = font->Metrics(pixels(float(std::max(1, st.fontSize))));
    // A text has few sizes: the metrics of the last one asked for are kept, so that the
    // font sets its face's size once per change, not once per character.
    int metricsSize = -1;
    FontMetrics sizeMetrics;
    auto metrics = [&](int size) -> const FontMetrics& {
        if (size != metricsSize) metricsSize = size, sizeMetrics = font->Metrics(size);
        return sizeMetrics;
    };
    for (Line& line : lines_) {
        float ascent = 0, lineHeight = 0, width = 0, widthNoTrail = 0;
        for (int k = line.start; k < line.end; ++k) {
            const CharLayout& cl = layout_[size_t(k)];
            width += cl.advance;
            if (!isSpace(size_t(k))) widthNoTrail = width;
            if (cl.markup && !cl.quad) continue;
            if (IsBreak(size_t(k))) continue;
            if (cl.quad) {
                ascent = std::max(ascent, cl.quadHeight);
                lineHeight = std::max(lineHeight, cl.quadHeight);
                continue;
            }
            const FontMetrics& m = metrics(cl.size);
            ascent = std::max(ascent, m.ascender);
            lineHeight = std::max(lineHeight, m.lineHeight);
        }
        if (lineHeight == 0) ascent = base.ascender, lineHeight = base.lineHeight;
        line.width = widthNoTrail;
        line.ascent = ascent;
        line.height = lineHeight * st.lineSpacing;
        total += line.height;
    }
    return total;
}

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& st) {
    verts_.clear();
    Layout(text, st, true);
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
    Font* font = st.font ? st.font.get() : Font::Default().get();

    size_t visibleChars = kept == 0 ? 0 : size_t(lines_[kept - 1].end);
    verts_.reserve(visibleChars * 4);
    float y = top;
    for (size_t k = 0; k < kept; ++k) {
        const Line& line = lines_[k];
        float baseline = y - line.ascent;
        float pen = left + (column == 0 ? 0 : column == 1 ? (W - line.width) / 2 : W - line.width);
        for (int i = line.start; i < line.end; ++i) {
            const CharLayout& cl = layout_[size_t(i)];
            float x0 = pen, x1 = pen, y0 = baseline, y1 = baseline;
            Vector2 uvMin, uvMax;
            std::uint16_t page = 0;
            if (cl.quad) {
                x1 = pen + cl.quadWidth;
                y0 = baseline + cl.quadHeight;
            } else if (!cl.markup && !IsBreak(size_t(i)) && chars_[size_t(i)] != '\t') {
                const GlyphInfo& g = font->Glyph(chars_[size_t(i)], cl.size, cl.style);
                if (g.width > 0 && g.height > 0) {
                    x0 = pen + g.left, x1 = x0 + g.width;
                    y0 = baseline + g.top, y1 = y0 - g.height;
                    uvMin = g.uvMin, uvMax = g.uvMax;
                    page = std::uint16_t(g.page);
                }
            }
            const UIVertex quad[4] = {{{x0 * inv, y0 * inv, 0}, cl.color, {uvMin.x, uvMax.y}, page},
                                      {{x1 * inv, y0 * inv, 0}, cl.color, {uvMax.x, uvMax.y}, page},
                                      {{x1 * inv, y1 * inv, 0}, cl.color, {uvMax.x, uvMin.y}, page},
                                      {{x0 * inv, y1 * inv, 0}, cl.color, {uvMin.x, uvMin.y}, page}};
            verts_.insert(verts_.end(), quad, quad + 4);
            pen += cl.advance;
        }
        y -= line.height;
    }
    return true;
}

float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& st) {
    Layout(text, st, false);
    float w = 0;
    for (const Line& l : lines_) w = std::max(w, l.width);
    return w;
}

float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& st) {
    return Layout(text, st, true);
}

}  // namespace VellumEngine::UI
