#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/Font.h"
#include "engine/ui/UIMesh.h"

namespace VellumEngine::UI {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextGenerationSettings {
    std::shared_ptr<Font> font;
    Color color{0, 0, 0, 1};
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    float lineSpacing = 1;
    bool richText = true;
    float scaleFactor = 1;  // pixels per unit: glyphs are rendered this much larger
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    Vector2 generationExtents;  // the rectangle's size in units; 0 wide does not wrap
    Vector2 pivot{0.5f, 0.5f};
};

// Lays out a text on a font: four vertices per character in character order (upper-left,
// upper-right, lower-right, lower-left), positions in units relative to the pivot of a
// rectangle of the settings' extents. With rich text the markup (b, i, size, color, quad)
// styles the text; its characters keep their four vertices, collapsed where they stand,
// and a quad tag's placeholder takes the vertices of the tag's "<". Lines break at "\n"
// (also "\r\n" and a lone "\r") and, when wrapping, before a word that would cross the
// right edge; with truncation the lines that do not fit below the rectangle are cut off
// and get no vertices. A tab advances the pen to the next multiple of four spaces' width.
// Line breaks and tabs draw nothing.
class TextGenerator {
public:
    bool Populate(std::string_view text, const TextGenerationSettings& settings);
    const std::vector<UIVertex>& verts() const { return verts_; }
    int vertexCount() const { return int(verts_.size()); }
    int lineCount() const { return lineCount_; }
    // The index of the first character of each laid-out line, in order (after Populate).
    const std::vector<int>& lineStarts() const { return lineStarts_; }
    // The atlas pages of the quads of the last Populate, each once, in the order first used.
    const std::vector<int>& pages() const { return pages_; }

    // In pixels (units times scaleFactor): the widest line without wrapping, and the total
    // height when wrapped at the settings' width and never cut.
    float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
    float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);
    // Hands the vertices of the last Populate over, taking the buffer of into in exchange
    // for the next one, which writes over what it holds: a mesh is filled without a copy,
    // and neither buffer is reallocated.
    void SwapVerts(std::vector<UIVertex>& into) { verts_.swap(into); }

    // UTF-8 to characters; an invalid byte becomes U+FFFD.
    static void Decode(std::string_view text, std::vector<char32_t>& out);
    // How many characters Decode gives for the text.
    static int CharCount(std::string_view text);

private:
    enum : std::uint8_t {
        kGlyph = 1,   // drawn with its glyph
        kSpace = 2,   // a space or a tab, not in a tag
        kTab = 4,     // a tab, not in a tag
        kBreak = 8,   // a "\n" or "\r" not in a tag: no glyph, no advance
        kMarkup = 16, // part of a tag: drawn as nothing
        kQuad = 32,   // the "<" of a quad tag: the placeholder, as wide as its advance and as high as its line height
    };
    struct CharLayout {
        const GlyphInfo* glyph;   // the font's, as the advance took it (kGlyph only)
        float advance;            // pixels
        float ascent, lineHeight; // what it asks of its line, in pixels
        int size;                 // pixel size of the character's glyph
        Color32 color;
        std::uint8_t style;  // a FontStyle
        std::uint8_t flags;
    };
    struct Line {
        int start = 0, end = 0;  // characters [start, end)
        float width = 0, ascent = 0, height = 0;
    };
    // Measures and breaks into lines; returns the total height in pixels.
    float Layout(std::string_view text, const TextGenerationSettings& settings, bool wrap);

    std::vector<char32_t> chars_;
    std::vector<CharLayout> layout_;
    std::vector<Line> lines_;
    std::vector<UIVertex> verts_;
    std::vector<int> lineStarts_;
    std::vector<int> pages_;
    std::vector<bool> boldStack_, italicStack_;  // the markup's, during a layout
    std::vector<int> sizeStack_;
    std::vector<Color32> colorStack_;
    int lineCount_ = 0;
};

}  // namespace VellumEngine::UI
