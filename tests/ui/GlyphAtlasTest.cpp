// The glyph atlas's pages under thousands of Chinese characters, on real canvases with
// the real fonts and frames.
#include <gtest/gtest.h>

#include <string>

#include "UiFixture.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"

using namespace VellumEngine;

namespace {

std::string Utf8(char32_t c) {
    std::string s;
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
    return s;
}

class GlyphAtlasTest : public QuillTest::UiFixture {
protected:
    UI::Text* MakeText(const char* name, int size, float y) {
        GameObject* go = Element(name, 0, y, 1280, 300);
        auto* t = go->AddComponent<UI::Text>();
        t->setFontSize(size);
        t->setHorizontalOverflow(UI::HorizontalWrapMode::Overflow);
        t->setVerticalOverflow(UI::VerticalWrapMode::Overflow);
        return t;
    }
    // Frames in which busy shows 150 glyphs never shown before, from first on, until the
    // atlas page has moved on from generation (at most frames of them).
    void ShowNewGlyphsUntilEmptied(UI::Text* busy, char32_t first, int frames, int page, unsigned generation) {
        UI::GlyphAtlas& atlas = UI::Font::Default()->atlas();
        for (int frame = 0; frame < frames && atlas.generation(page) == generation; ++frame) {
            std::string text;
            for (int k = 0; k < 150; ++k) text += Utf8(first++);
            busy->setText(text);
            Frames(1);
        }
    }
    // The coverage under each glyph quad of a text, summed per quad; 0 for a blank glyph.
    static std::vector<long> Coverage(UI::Text* t) {
        std::vector<long> sums;
        UI::GlyphAtlas& atlas = UI::Font::Default()->atlas();
        const auto& v = t->mesh().vertices();
        for (size_t q = 0; q + 3 < v.size(); q += 4) {
            const auto& page = atlas.texture(v[q].page)->pixels();
            int x0 = int(v[q].uv0.x * UI::GlyphAtlas::kPageSize + 0.5f), x1 = int(v[q + 1].uv0.x * UI::GlyphAtlas::kPageSize + 0.5f);
            int y0 = int(v[q + 2].uv0.y * UI::GlyphAtlas::kPageSize + 0.5f), y1 = int(v[q].uv0.y * UI::GlyphAtlas::kPageSize + 0.5f);
            if (x1 <= x0 || y1 <= y0) continue;  // a space
            long sum = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) sum += page[size_t(y) * UI::GlyphAtlas::kPageSize + size_t(x)];
            sums.push_back(sum);
        }
        return sums;
    }
};

TEST_F(GlyphAtlasTest, SixThousandChineseCharactersAtTwoSizesLeaveRoomForLatin) {
    UI::Text* title = MakeText("title", 24, 600);
    title->setText("Quillbase menu");
    Frames(1);
    const std::vector<long> titleCoverage = Coverage(title);
    ASSERT_EQ(titleCoverage.size(), 13u);
    for (long c : titleCoverage) ASSERT_GT(c, 0);

    UI::Text* small = MakeText("small", 20, 300);
    UI::Text* large = MakeText("large", 28, 0);
    char32_t next = 0x4E00;
    for (int frame = 0; frame < 60; ++frame) {
        std::string text;
        for (int k = 0; k < 100; ++k) text += Utf8(next++);
        small->setText(text);
        large->setText(text);
        Frames(1);
    }
    UI::GlyphAtlas& atlas = UI::Font::Default()->atlas();
    EXPECT_LE(atlas.pageCount(), atlas.pageBudget + 3) << "idle pages are emptied rather than new ones opened";

    UI::Text* latin = MakeText("latin", 20, 450);
    latin->setText("Settings and Sound");
    Frames(1);
    std::vector<long> latinCoverage = Coverage(latin);
    ASSERT_EQ(latinCoverage.size(), 16u);
    for (long c : latinCoverage) EXPECT_GT(c, 0) << "a Latin glyph drew blank";
    EXPECT_EQ(Coverage(title), titleCoverage) << "the title shown all along kept its glyphs";
    for (long c : Coverage(large)) EXPECT_GT(c, 0);
}

TEST_F(GlyphAtlasTest, ATextWhoseIdlePageWasEmptiedIsLaidOutAgainBeforeItShows) {
    UI::Text* hidden = MakeText("hidden", 20, 600);
    hidden->setText("Hidden for a while");
    Frames(1);
    const std::vector<long> before = Coverage(hidden);
    UI::GlyphAtlas& atlas = UI::Font::Default()->atlas();
    int page = hidden->mesh().vertex(0).page;
    unsigned generation = atlas.generation(page);
    hidden->gameObject()->SetActive(false);
    ShowNewGlyphsUntilEmptied(MakeText("busy", 28, 0), 0x6000, 80, page, generation);
    ASSERT_NE(atlas.generation(page), generation) << "the hidden text's page was emptied meanwhile";
    hidden->gameObject()->SetActive(true);
    Frames(1);
    EXPECT_EQ(Coverage(hidden), before) << "the same glyphs, wherever they lie now";
}

// The font keeps the glyphs of the first code points in flat tables across layouts; once
// their page is emptied a layout must render them again rather than reuse the old places.
TEST_F(GlyphAtlasTest, ALayoutAfterItsPageWasEmptiedGivesTheMeshOfAFreshLayout) {
    UI::Text* shown = MakeText("shown", 22, 600);
    shown->setText("Gold: 120\tLevel <b>7</b>\r\nNext reward in 3 days");
    Frames(1);
    const std::vector<long> before = Coverage(shown);
    UI::GlyphAtlas& atlas = UI::Font::Default()->atlas();
    const int page = shown->mesh().vertex(0).page;
    const unsigned generation = atlas.generation(page);
    shown->gameObject()->SetActive(false);
    UI::Text* busy = MakeText("busy", 30, 0);  // a size no other test renders: every glyph is new
    ShowNewGlyphsUntilEmptied(busy, 0x7000, 80, page, generation);
    ASSERT_NE(atlas.generation(page), generation) << "the hidden text's page was emptied meanwhile";
    busy->gameObject()->SetActive(false);
    shown->gameObject()->SetActive(true);
    shown->SetVerticesDirty();  // laid out again from its characters, not only redrawn
    Frames(1);

    UI::Text* fresh = MakeText("fresh", 22, 600);
    fresh->setText(shown->text());
    Frames(1);
    const auto& again = shown->mesh().vertices();
    const auto& expected = fresh->mesh().vertices();
    ASSERT_EQ(again.size(), expected.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].position, expected[i].position) << "vertex " << i;
        EXPECT_EQ(again[i].uv0, expected[i].uv0) << "vertex " << i;
        EXPECT_EQ(again[i].page, expected[i].page) << "vertex " << i;
        EXPECT_EQ(again[i].color, expected[i].color) << "vertex " << i;
    }
    EXPECT_EQ(Coverage(shown), before) << "the same glyphs, wherever they lie now";
}

}  // namespace
