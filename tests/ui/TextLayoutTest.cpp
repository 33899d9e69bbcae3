// Text layout on FreeType with the real fonts, checked against FreeType's own metrics.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/Font.h"
#include "engine/ui/TextGenerator.h"

using namespace VellumEngine;
using namespace VellumEngine::UI;

namespace {

// DejaVu Sans opened directly, for reference values.
class FreeTypeFace {
public:
    // The face needs the library and the size needs the face, so the three calls keep this order.
    // The width of 0 makes FreeType use the height for both directions.
    explicit FreeTypeFace(int pixelSize) {
        FT_Init_FreeType(&library_);
        FT_New_Face(library_, Font::RegularPath(), 0, &face_);
        FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixelSize));
    }
    // A face belongs to its library, so it is released first.
    ~FreeTypeFace() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    // FreeType keeps the advance in 26.6 fixed point, 64 units to a pixel: a stored 832 is 13
    // pixels. Loading a character replaces the one in the face's glyph slot, so the value is read
    // right after the load.
    float Advance(char32_t c) {
        FT_Load_Char(face_, FT_ULong(c), FT_LOAD_RENDER);
        return float(face_->glyph->advance.x) / 64;
    }
    // The distance in whole pixels from the pen to the leftmost column of the bitmap. It describes
    // a rendered bitmap, hence FT_LOAD_RENDER.
    float Left(char32_t c) {
        FT_Load_Char(face_, FT_ULong(c), FT_LOAD_RENDER);
        return float(face_->glyph->bitmap_left);
    }
    // Adds plain advances with no kerning between pairs. It goes byte by byte, so the text must be
    // ASCII.
    float Width(const std::string& s) {
        float w = 0;
        for (char c : s) w += Advance(char32_t(c));
        return w;
    }
    float LineHeight() const { return float(face_->size->metrics.height) / 64; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Extents of 0 by 0 stand for a rectangle without a size. The tests change single fields of the
// result before they call Populate.
TextGenerationSettings Settings(float width, float height, int size = 24) {
    TextGenerationSettings s;
    s.font = Font::Default();
    s.fontSize = size;
    s.generationExtents = {width, height};
    s.pivot = {0, 1};  // origin at the upper-left corner
    return s;
}

TEST(TextLayoutTest, GlyphsAdvanceAsFreeTypeSays) {
    for (int size : {12, 24, 37}) {
        FreeTypeFace ft(size);
        const std::string text = "Hamburgefonstiv AVAW 0123";
        TextGenerator gen;
        TextGenerationSettings s = Settings(0, 0, size);
        s.horizontalOverflow = HorizontalWrapMode::Overflow;
        gen.Populate(text, s);
        // A space gets four vertices like a letter, so character i starts at vertex 4 * i.
        ASSERT_EQ(gen.vertexCount(), 4 * int(text.size()));
        float pen = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            char32_t c = char32_t(text[i]);
            EXPECT_FLOAT_EQ(Font::Default()->Glyph(c, size, FontStyle::Normal).advance, ft.Advance(c)) << size << " " << text[i];
            // A space has its place in the vertex list, but its position is not checked. Its
            // advance still moves the pen below.
            if (c != ' ') {
                EXPECT_FLOAT_EQ(gen.verts()[4 * i].position.x, pen + ft.Left(c)) << size << " " << text[i];
            }
            // The pen moves by advances alone, so kerning in a pair such as AV would shift the
            // letters that follow and fail the position check.
            pen += ft.Advance(c);
        }
        EXPECT_FLOAT_EQ(gen.GetPreferredWidth(text, s), pen);
    }
}

TEST(TextLayoutTest, WordsWrapAtTheGivenWidth) {
    FreeTypeFace ft(24);
    // One pixel less than two words leaves one word to a line, so three lines; one pixel more fits
    // two, so two lines. The last case shows that a width of 0 does not wrap at all.
    float twoWords = ft.Width("aaa aaa");
    const struct {
        float width;
        int lines;
    } cases[] = {{twoWords - 1, 3}, {twoWords + 1, 2}, {ft.Width("aaa aaa aaa") + 1, 1}, {0, 1}};
    for (const auto& c : cases) {
        TextGenerator gen;
        gen.Populate("aaa aaa aaa", Settings(c.width, 500));
        EXPECT_EQ(gen.lineCount(), c.lines) << "width " << c.width;
        // The first letter of every line starts at the left edge.
        const auto& v = gen.verts();
        if (c.lines >= 2) {
            // Character 8 is the first letter of the third word, after two words of three letters
            // and two spaces. It begins the last line both with two lines and with three.
            EXPECT_FLOAT_EQ(v[4 * 8].position.x, ft.Left('a')) << "width " << c.width;
        }
    }
    // A word longer than the width breaks between its letters.
    TextGenerator gen;
    // Five letters and a pixel fit on a line, so 20 letters make 20 / 5 = 4 lines.
    gen.Populate("aaaaaaaaaaaaaaaaaaaa", Settings(ft.Width("aaaaa") + 1, 500));
    EXPECT_EQ(gen.lineCount(), 4);
}

TEST(TextLayoutTest, LinesStepByTheLineHeightTimesTheSpacing) {
    FreeTypeFace ft(24);
    for (float spacing : {1.0f, 2.0f}) {
        TextGenerator gen;
        TextGenerationSettings s = Settings(500, 500);
        s.lineSpacing = spacing;
        gen.Populate("A\nA", s);
        // Three characters, the line break included, make 12 vertices, so the second A starts at
        // vertex 8. The y axis points up, which makes the first line's y the larger one.
        ASSERT_EQ(gen.vertexCount(), 12);
        EXPECT_FLOAT_EQ(gen.verts()[0].position.y - gen.verts()[8].position.y, ft.LineHeight() * spacing);
    }
}

TEST(TextLayoutTest, MarkupKeepsFourVerticesPerCharacterAndStylesTheText) {
    const std::string text = "<b>W</b> <color=#ff0000>W</color> <size=48>W</size> W";
    TextGenerator gen;
    gen.Populate(text, Settings(1000, 500));
    ASSERT_EQ(gen.vertexCount(), 4 * int(text.size()));
    const auto& v = gen.verts();
    // Vertices 0 and 1 of a character are two corners that differ in x by the width of its quad.
    auto width = [&](size_t i) { return v[4 * i + 1].position.x - v[4 * i].position.x; };
    // The bold W is at index 3, after the three characters of its opening tag. The search from 10
    // starts inside the color tag and finds the red W at 24; the next are at 43 and 52.
    size_t boldW = 3, redW = text.find("W", 10), bigW = text.find("W", redW + 1), plainW = text.rfind('W');
    for (size_t i : {size_t(0), size_t(1), size_t(2)}) EXPECT_EQ(width(i), 0) << "markup character " << i;
    EXPECT_EQ(v[4 * 0].position, v[4 * 2].position) << "markup collapses where it stands";
    EXPECT_GT(width(boldW), width(plainW));
    EXPECT_EQ(v[4 * redW].color, (Color32{255, 0, 0, 255}));
    EXPECT_NE(v[4 * plainW].color, (Color32{255, 0, 0, 255}));
    // Size 48 is twice the default 24; the factor 1.8 leaves room for glyph widths that do not
    // scale exactly.
    EXPECT_GT(width(bigW), 1.8f * width(plainW));

    // Without rich text the tags are ordinary characters.
    TextGenerationSettings plain = Settings(1000, 500);
    plain.richText = false;
    gen.Populate("<b>W</b>", plain);
    EXPECT_GT(gen.verts()[1].position.x - gen.verts()[0].position.x, 0);
}

TEST(TextLayoutTest, VerticalTruncationCutsTheLinesBelowTheRectangle) {
    FreeTypeFace ft(24);
    const std::string text = "one\ntwo\nthree";
    // The text has 13 characters. A height of 2.5 lines holds two whole lines, so truncation keeps
    // the 8 characters of "one", "two" and their line breaks, while overflow keeps all 13.
    for (auto [mode, expected] : {std::pair{VerticalWrapMode::Truncate, 4 * 8}, std::pair{VerticalWrapMode::Overflow, 4 * 13}}) {
        TextGenerator gen;
        TextGenerationSettings s = Settings(500, ft.LineHeight() * 2.5f);
        s.verticalOverflow = mode;
        gen.Populate(text, s);
        EXPECT_EQ(gen.vertexCount(), expected);
    }
}

TEST(TextLayoutTest, AlignmentPlacesTheLineInTheRectangle) {
    FreeTypeFace ft(24);
    float w = ft.Width("ab");
    const struct {
        TextAnchor anchor;
        float left;  // pen start of the line
    } cases[] = {{TextAnchor::UpperLeft, 0}, {TextAnchor::MiddleCenter, (300 - w) / 2}, {TextAnchor::LowerRight, 300 - w}};
    for (const auto& c : cases) {
        TextGenerator gen;
        TextGenerationSettings s = Settings(300, 300);
        s.textAnchor = c.anchor;
        gen.Populate("ab", s);
        // The pen start is not the edge of the ink: the left bearing of the letter is added in
        // every alignment.
        EXPECT_FLOAT_EQ(gen.verts()[0].position.x, c.left + ft.Left('a')) << int(c.anchor);
    }
}

TEST(TextLayoutTest, BrokenUtf8DecodesOneReplacementPerBadByte) {
    const struct {
        std::string bytes;
        std::vector<char32_t> chars;
    } cases[] = {
        {"a\xc3\xa9z", {'a', 0xE9, 'z'}},
        {"\xe4\xb8\xad", {0x4E2D}},
        {"\xff", {0xFFFD}},
        {"\xc3", {0xFFFD}},                       // cut short
        {"\xc0\xaf", {0xFFFD, 0xFFFD}},           // overlong
        {"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
        {"\xe4\xb8z", {0xFFFD, 0xFFFD, 'z'}},
    };
    for (const auto& c : cases) {
        std::vector<char32_t> out;
        // A bad sequence gives one U+FFFD for each of its bytes, and decoding goes on at the next
        // byte, so the z after a cut-off sequence survives.
        TextGenerator::Decode(c.bytes, out);
        EXPECT_EQ(out, c.chars);
    }
}

TEST(TextLayoutTest, ChineseComesFromTheFallbackFont) {
    // FreeTypeFace reads only the regular font file, so there is no reference value here and the
    // checks are lower bounds.
    const GlyphInfo& zhong = Font::Default()->Glyph(0x4E2D, 24, FontStyle::Normal);
    EXPECT_GT(zhong.advance, 20);
    EXPECT_GT(zhong.width, 10);
    EXPECT_NE(zhong.uvMin.x, zhong.uvMax.x) << "rendered into the atlas";
}

}  // namespace

namespace {

TEST(TextLayoutTest, CarriageReturnsBreakLinesAndTabsStopAtFourSpaces) {
    FreeTypeFace ref(24);
    float lineHeight = ref.LineHeight(), space = ref.Advance(' ');
    TextGenerator gen;
    // Each text lays out "one" and "two" as "one\ntwo" does: the break characters draw
    // nothing (no missing-glyph box) and take no room.
    gen.Populate("one\ntwo", Settings(1000, 1000));
    ASSERT_EQ(gen.lineCount(), 2);
    const std::vector<UIVertex> reference = gen.verts();
    EXPECT_NEAR(reference[16].position.x, reference[0].position.x, 2) << "two starts the second line";
    EXPECT_LT(reference[16].position.y, reference[0].position.y - lineHeight / 2);
    for (const char* text : {"one\r\ntwo", "one\rtwo", "one\r\n\ttwo"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        gen.Populate(text, Settings(1000, 1000));
        EXPECT_EQ(gen.lineCount(), 2);
        const auto& v = gen.verts();
        size_t two = 4 * std::string(text).find('t');
        for (size_t k = 0; k < 12; ++k) EXPECT_EQ(v[k].position, reference[k].position) << k;
        for (size_t k = 12; k < two; k += 4) {
            EXPECT_EQ(v[k].position.x, v[k + 1].position.x) << "a break character has no width";
            EXPECT_EQ(v[k].position.y, v[k + 3].position.y) << "nor height";
        }
        float shift = std::string(text).find('\t') != std::string::npos ? 4 * space : 0;
        for (size_t k = 0; k < 12; ++k) {
            EXPECT_NEAR(v[two + k].position.x, reference[16 + k].position.x + shift, 0.01f) << k;
            EXPECT_EQ(v[two + k].position.y, reference[16 + k].position.y) << k;
        }
    }
    gen.Populate("one\r\ntwo", Settings(1000, 1000));
    EXPECT_EQ(gen.lineStarts(), (std::vector<int>{0, 5}));

    // Tabs: "a\tb" puts b at four spaces; a tab right at a stop moves a whole stop on.
    const struct {
        const char* text;
        int column;  // character index of the x
        float stops;
    } tabs[] = {{"a\tx", 2, 1}, {"\tx", 1, 1}, {"\t\tx", 2, 2}, {"abcdefgh\tx", 9, 0}};
    for (const auto& t : tabs) {
        gen.Populate(t.text, Settings(1000, 1000));
        float stop = 4 * space;
        float stops = t.stops;
        if (stops == 0) {  // past eight letters: the next stop after their width
            float w = ref.Width("abcdefgh");
            stops = std::floor(w / stop) + 1;
        }
        float penX = gen.verts()[size_t(4 * t.column)].position.x - ref.Left('x');
        EXPECT_NEAR(penX, stops * stop, 0.01f) << t.text;
        size_t tab = 4 * std::string(t.text).find('\t');
        EXPECT_EQ(gen.verts()[tab].position.x, gen.verts()[tab + 1].position.x) << "a tab draws nothing: " << t.text;
    }
}

}  // namespace
