// LinkImageText on a real canvas: parsing with the real expressions, layout on FreeType
// with DejaVu Sans, clicks through the real event system.
#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/ui/UIMesh.h"
#include "ui/LinkImageText.h"
#include "ui/LinkMarkupScanner.h"

using namespace VellumEngine;
using GameLib::ui::LinkImageText;

namespace {

class LinkImageTextTest : public QuillTest::UiFixture {
protected:
    // The text's element: lower-left corner at (100, 100) of the screen, pivot there too,
    // so that local coordinates are screen coordinates less 100.
    LinkImageText* Make(const std::string& text, float width = 400, float height = 200) {
        // The width and height decide where lines wrap and which lines are cut off, so tests of
        // those rules pass their own.
        GameObject* go = Element("text", 100, 100, width, height);
        auto* t = go->AddComponent<LinkImageText>();
        t->setFontSize(20);
        t->setText(text);
        // The listener writes into the fixture's list, so clicks from several texts in one test
        // would be collected together.
        t->m_OnHrefClick->AddListener([this](int n) { clicks.push_back(n); });
        Frames(1);  // the frame rebuilds the mesh before drawing
        return t;
    }
    static Vector2 Centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
    // Adds the element's offset of 100 back, because link boxes are local while touches are given
    // in screen coordinates.
    void TapLocal(const Vector2& p) { Tap(p.x + 100, p.y + 100); }
    std::vector<int> clicks;
};

// Each character of the output text owns four vertices, spaces included. "Go to " has six
// characters, so the link starts at 4 * 6 = 24, and "Shop" ends with the tenth character, at 4 *
// 10 - 1 = 39. The indices count in the text without its tags, and the end index is inclusive.
TEST_F(LinkImageTextTest, ALinkShowsItsTextAndKnowsItsVerticesAndName) {
    LinkImageText* t = Make("Go to <a href=shop u=1>Shop</a> now");
    EXPECT_EQ(t->m_OutputText, "Go to Shop now");
    ASSERT_EQ(t->m_HrefInfos.size(), 1u);
    const auto& link = t->m_HrefInfos[0];
    EXPECT_EQ(link.startIndex, 24);
    EXPECT_EQ(link.endIndex, 39);
    EXPECT_EQ(link.name, "shop");
    EXPECT_TRUE(link.hasUnderline);
    EXPECT_EQ(link.color, UI::Color32::From(t->color()));
    ASSERT_EQ(link.boxes.size(), 1u);
    // The box spans the vertices of "Shop" and no others.
    const auto& mesh = t->mesh();
    // A quad's vertices run from the upper left clockwise, so 24 is on the left side of the "S"
    // and 38, the third vertex of the "p", is on the right side. Vertex 20 belongs to the space
    // before the link.
    float left = mesh.vertex(24).position.x, right = mesh.vertex(38).position.x;
    EXPECT_FLOAT_EQ(link.boxes[0].x, left);
    EXPECT_FLOAT_EQ(link.boxes[0].x + link.boxes[0].width, right);
    EXPECT_LT(mesh.vertex(20).position.x, left);
}

TEST_F(LinkImageTextTest, TheUnderlineIsOneQuadOfTheGivenGeometryAndOnlyWhenAsked) {
    LinkImageText* plain = Make("Go to <a href=shop u=0>Shop</a> now");
    // "Go to Shop now" has 14 characters with its spaces, and nothing may follow their quads.
    EXPECT_EQ(plain->mesh().vertexCount(), 4 * 14) << "u=0 appends no underline";
    Object::Destroy(plain->gameObject());
    Frames(1);

    LinkImageText* t = Make("Go to <a href=shop u=1>Shop</a> now");
    const auto& mesh = t->mesh();
    ASSERT_EQ(mesh.vertexCount(), 4 * 14 + 4);
    Rect box = t->m_HrefInfos[0].boxes[0];
    // The underline sticks out by 4.5 percent of the box's width at each end. A box 40 wide gives
    // 1.8 on either side. It runs from 2 below the box's lower edge to 3 above it, so it is 5 high
    // whatever the width.
    float d = float(double(box.width) * 0.045);
    Vector2 expected[4] = {{box.x - d, box.y - 2}, {box.x + box.width + d, box.y - 2}, {box.x + box.width + d, box.y + 3}, {box.x - d, box.y + 3}};
    for (int k = 0; k < 4; ++k) {
        // The underline comes after all the text, so its first vertex is 4 * 14 = 56. Its corners
        // run anticlockwise from the lower left, unlike those of a glyph.
        const UI::UIVertex& v = mesh.vertex(56 + k);
        EXPECT_FLOAT_EQ(v.position.x, expected[k].x) << k;
        EXPECT_FLOAT_EQ(v.position.y, expected[k].y) << k;
        EXPECT_EQ(v.color, t->m_HrefInfos[0].color);
    }
    // Textured with the dash glyph: its corners carry the glyph's place in the atlas.
    EXPECT_NE(mesh.vertex(56).uv0.x, mesh.vertex(57).uv0.x);
}

TEST_F(LinkImageTextTest, ClickingALinkRaisesItsNumberAndClickingElsewhereNothing) {
    LinkImageText* t = Make("<a href=one u=0>One</a> and <a href=two u=0>Two</a>");
    ASSERT_EQ(t->m_HrefInfos.size(), 2u);
    // The second link is tapped first. The expected {2, 1} shows that the number is the link's
    // place in the text, counted from 1, and not the order of the clicks.
    TapLocal(Centre(t->m_HrefInfos[1].boxes[0]));
    TapLocal(Centre(t->m_HrefInfos[0].boxes[0]));
    EXPECT_EQ(clicks, (std::vector<int>{2, 1}));
    clicks.clear();
    // This is (490, 110) on the screen, within the element's 100 to 500 by 100 to 300, so the text
    // is hit but no link is.
    TapLocal({390, 10});  // inside the element, outside every box
    Tap(50, 50);          // outside the element
    EXPECT_TRUE(clicks.empty());
}

TEST_F(LinkImageTextTest, AWrappedLinkHasABoxPerLineAndEachRaisesTheSameNumber) {
    // The width of 120 is too narrow for the link on one line. The exact number of lines depends
    // on the font, so the test asks for at least two boxes and works out the rest from how many
    // there are.
    LinkImageText* t = Make("Read <a href=rules u=1>all the long rules</a> first", 120, 200);
    ASSERT_EQ(t->m_HrefInfos.size(), 1u);
    const auto& boxes = t->m_HrefInfos[0].boxes;
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_LT(boxes[1].y, boxes[0].y) << "the second box lies on a lower line";
    EXPECT_EQ(t->mesh().vertexCount(), 4 * int(t->m_OutputText.size()) + 4 * int(boxes.size())) << "one underline per box";
    for (const Rect& b : boxes) TapLocal(Centre(b));
    // One entry for each box, all with the value 1, since the boxes belong to the same first link.
    EXPECT_EQ(clicks, std::vector<int>(boxes.size(), 1));
}

TEST_F(LinkImageTextTest, MalformedLinksStayAsTheyAre) {
    const char* texts[] = {
        "<a href=x u=2>two</a>",          // the flag is 0 or 1
        "<a href=x y u=1>spaced</a>",     // the name has no white space
        "<a href=x\ny u=1>broken</a>",    // nor a line break
        "<a href=x u=1>never closed",
    };
    for (const char* text : texts) {
        // Text that does not match as a link must come out unchanged, tags included, and yield no
        // link entry. The mesh must still consist of whole quads.
        LinkImageText* t = Make(text);
        EXPECT_TRUE(t->m_HrefInfos.empty()) << text;
        EXPECT_EQ(t->m_OutputText, text);
        EXPECT_EQ(t->mesh().vertexCount() % 4, 0);
        Object::Destroy(t->gameObject());
        Frames(1);
    }
}

// Matching does not count nesting depth. The outer link takes everything up to the first closing
// tag, so the inner opening tag becomes part of its visible text, and the second closing tag is
// left over as plain text.
TEST_F(LinkImageTextTest, ANestedLinkEndsAtTheFirstClosingTag) {
    LinkImageText* t = Make("<a href=outer u=0>a <a href=inner u=0>b</a> c</a>");
    ASSERT_EQ(t->m_HrefInfos.size(), 1u);
    EXPECT_EQ(t->m_HrefInfos[0].name, "outer");
    EXPECT_EQ(t->m_OutputText, "a <a href=inner u=0>b c</a>");
    // The visible link text has 21 characters, 18 of them the inner tag, so the last vertex is 4 *
    // 21 - 1 = 83.
    EXPECT_EQ(t->m_HrefInfos[0].endIndex, 4 * int(std::string("a <a href=inner u=0>b").size()) - 1);
}

TEST_F(LinkImageTextTest, ALinkTextMaySpanLines) {
    // The line break is inside the link, so each side of it gets a box even though the element is
    // wide enough for both words.
    LinkImageText* t = Make("Go <a href=two u=0>first\nsecond</a>");
    ASSERT_EQ(t->m_HrefInfos.size(), 1u);
    EXPECT_EQ(t->m_HrefInfos[0].boxes.size(), 2u);
}

// Ten digits take vertices 0 to 39, so the tag's first character has 40 to 43, and the published
// index is the last of these. All four are moved to one point, which leaves a quad without area:
// the place is kept but nothing is drawn.
TEST_F(LinkImageTextTest, AQuadPlaceholderPublishesItsCornerAndDrawsNothing) {
    LinkImageText* t = Make("0123456789<quad name=star size=20 width=1/> after");
    EXPECT_EQ(t->m_ImagesVertexIndex, std::vector<int>{43});
    ASSERT_EQ(t->m_positionList.size(), 1u);
    const auto& mesh = t->mesh();
    Vector3 upperLeft = mesh.vertex(40).position;
    for (int j = 41; j <= 43; ++j) EXPECT_EQ(mesh.vertex(j).position, upperLeft) << j;
    // The corner is the placeholder's lower-left: below its upper-left by the quad's size,
    // right of the ten digits.
    EXPECT_FLOAT_EQ(t->m_positionList[0].x, upperLeft.x);
    // The published corner is lower than the upper-left one by the size given in the tag, 20.
    EXPECT_FLOAT_EQ(t->m_positionList[0].y, upperLeft.y - 20);
    EXPECT_GT(upperLeft.x, mesh.vertex(36).position.x);
    // The text after the tag leaves room for the image.
    int afterTag = 4 * int(std::string("0123456789<quad name=star size=20 width=1/> ").size());
    // The tag's characters keep their vertices in the mesh, so later text is indexed by the full
    // source length: 44 characters up to here, hence vertex 176. It must start at least size times
    // width, 20 * 1, right of the placeholder.
    EXPECT_GE(mesh.vertex(afterTag).position.x, upperLeft.x + 20);
}

TEST_F(LinkImageTextTest, AQuadCutOffByTheRectangleAddsNoCorner) {
    // A height of 30 holds one line at font size 20 but not two. The tag is still found when the
    // text is parsed, so its index is recorded, but without laid-out vertices there is no corner
    // to publish. The nine quads are the eight characters of "one line" and the line break.
    LinkImageText* t = Make("one line\n<quad name=a size=20 width=1/>", 400, 30);
    EXPECT_EQ(t->m_ImagesVertexIndex.size(), 1u);
    EXPECT_TRUE(t->m_positionList.empty());
    EXPECT_EQ(t->mesh().vertexCount(), 4 * 9) << "only the first line and its line break are laid out";
}

TEST_F(LinkImageTextTest, PreferredWidthNeverExceedsTheCurrentWidth) {
    LinkImageText* shortText = Make("<a href=a u=0>Hi</a>", 400, 100);
    // The bounds are wide because the exact value depends on the font. They only rule out an empty
    // result and the element's full width of 400.
    EXPECT_GT(shortText->preferredWidth(), 5);
    EXPECT_LT(shortText->preferredWidth(), 40);
    EXPECT_GT(shortText->preferredHeight(), 15);
    Object::Destroy(shortText->gameObject());
    Frames(1);
    LinkImageText* longText = Make("a fairly long line of words that does not fit", 100, 100);
    // Unwrapped, the text would be far wider than 100. The width is held at the rectangle's, and
    // the height then has to account for the extra lines, more than three times the font size.
    EXPECT_FLOAT_EQ(longText->preferredWidth(), 100);
    EXPECT_GT(longText->preferredHeight(), 3 * 20) << "wrapped at the rectangle's width";
}

TEST_F(LinkImageTextTest, BadTextsAreLaidOutWithoutRunningAway) {
    // About 7143 opening tags of 14 characters each, with no closing tag. A matcher that scanned
    // to the end from every one of them would read some 350 million characters, which the time
    // limit below would show.
    std::string unterminated;
    while (unterminated.size() < 100000) unterminated += "<a href=x u=1>";
    std::string badQuads;
    while (badQuads.size() < 100000) badQuads += "<quad name=a size=x width=1/>";
    std::string many;
    int manyLinks = 0;
    // Each appended piece holds exactly one closed link, so the loop counter is also the expected
    // number of links.
    for (; many.size() < 100000; ++manyLinks) many += "ab <a href=k u=1>link</a> <b>c";
    const struct {
        const char* what;
        std::string text;
        int links;
    } cases[] = {
        {"empty", "", 0},
        {"unterminated tags", "<b><i><size=40>open <color=#ff0000 <quad name=a size=", 0},
        // A link whose text holds a broken sequence is no link: expressions never match those.
        {"invalid UTF-8", "\xff\xfe<a href=z u=1>\xc3</a>\xe4\xb8", 0},
        {"characters no font has", "\xf0\x9f\x98\x80 \xe4\xb8\xad\xe6\x96\x87", 0},
        {"100 000 characters of open links", unterminated, 0},
        {"100 000 characters of closed links", many, manyLinks},
        {"100 000 characters of malformed quads", badQuads, 0},
    };
    for (const auto& c : cases) {
        std::clock_t start = std::clock();  // processor time: a loaded machine does not count
        // The time covers setting the text and the frame that lays it out and builds its mesh,
        // since Make does both.
        LinkImageText* t = Make(c.text, 400, 200);
        double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
        EXPECT_LT(seconds, 1) << c.what;
        EXPECT_EQ(int(t->m_HrefInfos.size()), c.links) << c.what;
        EXPECT_EQ(t->mesh().vertexCount() % 4, 0) << c.what;
        // Removed before the next case, so that no later measurement includes the work of drawing
        // this text.
        Object::Destroy(t->gameObject());
        Frames(1);
    }
}

// The bad byte counts as one character with vertices 0 to 3, so the link starts at 4. Its two
// letters are characters 1 and 2 and end at 4 * 3 - 1 = 11. If the byte were dropped, both indices
// would be 4 lower.
TEST_F(LinkImageTextTest, InvalidUtf8CountsOneCharacterPerBadByte) {
    LinkImageText* t = Make("\xff<a href=z u=0>ok</a>");
    ASSERT_EQ(t->m_HrefInfos.size(), 1u);
    EXPECT_EQ(t->m_HrefInfos[0].startIndex, 4);
    EXPECT_EQ(t->m_HrefInfos[0].endIndex, 11);
}

TEST_F(LinkImageTextTest, AFontMissingGlyphDrawsTheNotdefBox) {
    LinkImageText* t = Make("\xf0\x9f\x82\xa0");  // a playing card: in neither font
    // The four bytes form a single valid character, so there must be one quad and not four.
    ASSERT_EQ(t->mesh().vertexCount(), 4);
    const auto& m = t->mesh();
    // Width and height are both above 1, so a visible box is drawn. A collapsed quad like that of
    // an image placeholder would fail here.
    EXPECT_GT(m.vertex(1).position.x - m.vertex(0).position.x, 1);
    EXPECT_GT(m.vertex(0).position.y - m.vertex(3).position.y, 1);
}

}  // namespace

namespace {

class LinkBoxesTest : public LinkImageTextTest {
protected:
    // The line of a character, from the layout's line starts.
    int LineOf(LinkImageText* t, int character) {
        const auto& starts = t->cachedTextGenerator().lineStarts();
        return int(std::upper_bound(starts.begin(), starts.end(), character) - starts.begin()) - 1;
    }
};

TEST_F(LinkBoxesTest, AWrappedLinkHasOneBoxPerLineAtTheLineStartAndCentred) {
    const struct {
        const char* what;
        const char* text;
        UI::TextAnchor alignment;
    } cases[] = {
        {"starting a line", "<a href=r u=1>all the long rules</a> x and more", UI::TextAnchor::UpperLeft},
        {"centred", "Read <a href=r u=1>all the long rules</a> x and more", UI::TextAnchor::UpperCenter},
        {"centred at the start", "<a href=r u=1>all the long rules</a> x and more", UI::TextAnchor::MiddleCenter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The narrowest width at which the link wraps and the x after it shares its last line.
        LinkImageText* t = nullptr;
        int x = int(std::string(c.text).find(" x")) + 1 - int(std::string("<a href=r u=1>").size()) - 4;
        for (float width = 90; width <= 300 && !t; width += 5) {
            t = Make(c.text, width, 300);
            t->setAlignment(c.alignment);
            Frames(1);
            int last = t->m_HrefInfos.empty() ? 0 : t->m_HrefInfos[0].endIndex / 4;
            if (LineOf(t, last) == 0 || LineOf(t, x) != LineOf(t, last)) {
                Object::Destroy(t->gameObject());
                Frames(1);
                t = nullptr;
            }
        }
        ASSERT_NE(t, nullptr) << "no width lays the text out as the test needs";
        ASSERT_EQ(t->m_HrefInfos.size(), 1u);
        const auto& link = t->m_HrefInfos[0];
        int first = link.startIndex / 4, last = link.endIndex / 4;
        int lines = LineOf(t, last) - LineOf(t, first) + 1;
        ASSERT_GE(lines, 2);
        ASSERT_EQ(int(link.boxes.size()), lines);
        EXPECT_EQ(t->mesh().vertexCount(), 4 * int(t->m_OutputText.size()) + 4 * lines) << "one underline per line";
        for (size_t k = 0; k + 1 < link.boxes.size(); ++k)
            EXPECT_LE(link.boxes[k + 1].y + link.boxes[k + 1].height, link.boxes[k].y + 0.01f) << "box " << k + 1 << " is below";
        // Every box raises the link; plain text after the link on its last line does not.
        for (const Rect& b : link.boxes) TapLocal(Centre(b));
        EXPECT_EQ(clicks, std::vector<int>(link.boxes.size(), 1));
        clicks.clear();
        ASSERT_EQ(t->m_OutputText[size_t(x)], 'x');
        const auto& m = t->mesh();
        Vector2 xCentre{(m.vertex(4 * x).position.x + m.vertex(4 * x + 2).position.x) / 2,
                        (m.vertex(4 * x).position.y + m.vertex(4 * x + 2).position.y) / 2};
        TapLocal(xCentre);
        EXPECT_TRUE(clicks.empty());
        Object::Destroy(t->gameObject());
        Frames(1);
    }
}

TEST_F(LinkBoxesTest, ALongLinkAndTheLinksAfterItAreLinks) {
    std::string longText(10000, 'w');
    for (size_t k = 50; k < longText.size(); k += 50) longText[k] = ' ';
    LinkImageText* t = Make("<a href=long u=0>" + longText + "</a> and <a href=next u=1>next</a>", 400, 200);
    ASSERT_EQ(t->m_HrefInfos.size(), 2u);
    EXPECT_EQ(t->m_HrefInfos[0].name, "long");
    EXPECT_EQ(t->m_HrefInfos[1].name, "next");
    EXPECT_EQ(t->m_OutputText, longText + " and next");
    EXPECT_EQ(t->m_HrefInfos[1].startIndex, 4 * int(longText.size() + 5));
}

// The scanner against PCRE2 running the link and quad expressions without limits, on
// random texts made of the pieces that matter.
TEST(LinkMarkupScannerTest, FindsWhatTheExpressionsFind) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    auto compile = [&](const char* pattern) {
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                             PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP | PCRE2_DOTALL, &error, &offset, nullptr);
    };
    pcre2_code* href = compile(LinkImageText::kHrefPattern);
    pcre2_code* quad = compile(LinkImageText::kImagePattern);
    ASSERT_TRUE(href && quad);
    pcre2_match_data* data = pcre2_match_data_create(8, nullptr);
    using Scanner = GameLib::ui::LinkMarkupScanner;
    auto expected = [&](pcre2_code* code, const std::string& text) {
        std::vector<size_t> found;
        for (size_t from = 0;;) {
            int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data, nullptr);
            if (rc <= 0) break;
            PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
            for (int g = 0; g < 4; ++g) found.insert(found.end(), {ov[2 * g], ov[2 * g + 1]});
            from = ov[1];
        }
        return found;
    };
    auto scanned = [&](bool links, const std::string& text) {
        std::vector<size_t> found;
        Scanner scanner(text);
        Scanner::Match m;
        for (size_t from = 0; links ? scanner.NextLink(from, m) : scanner.NextQuad(from, m); from = m.whole.end) {
            found.insert(found.end(), {m.whole.begin, m.whole.end});
            for (const auto& g : m.group) found.insert(found.end(), {g.begin, g.end});
        }
        return found;
    };
    const char* pieces[] = {"<a href=", " u=", "0", "1", "2", ">", "</a>", "</a", "x", "<", " ", "\n", "\t",
                            "\xe4\xb8\xad", "\xc2\xa0", "\xe3\x80\x80", "\xff", "\xc3", "<quad name=", " size=",
                            " width=", "/>", "1.5", ".", "%", "12", "<a href=k u=1>", "<quad name=s size=2 width=1/>"};
    unsigned seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (unsigned n = 1 + next() % 24; n > 0; --n) text += pieces[next() % std::size(pieces)];
        ASSERT_EQ(scanned(true, text), expected(href, text)) << testing::PrintToString(text);
        ASSERT_EQ(scanned(false, text), expected(quad, text)) << testing::PrintToString(text);
    }
    pcre2_match_data_free(data);
    pcre2_code_free(href);
    pcre2_code_free(quad);
}

// Parsing is linear in the text: eight times the links take about eight times as long.
TEST(LinkMarkupScannerTest, ParsingGrowsLinearlyWithTheText) {
    auto parse = [](int links, int plainPerLink) {
        std::string text;
        for (int k = 0; k < links; ++k) text += std::string(size_t(plainPerLink), 'p') + "<a href=k u=1>link</a> ";
        GameLib::ui::LinkMarkupScanner scanner(text);
        GameLib::ui::LinkMarkupScanner::Match m;
        std::clock_t start = std::clock();
        int found = 0;
        for (size_t from = 0; scanner.NextLink(from, m); from = m.whole.end) ++found;
        EXPECT_EQ(found, links);
        return double(std::clock() - start) / CLOCKS_PER_SEC;
    };
    double small = 1e9, large = 1e9;
    for (int r = 0; r < 5; ++r) {  // best of five: processor time, little noise
        small = std::min(small, parse(1000, 250));
        large = std::min(large, parse(8000, 250));
    }
    EXPECT_LT(large, 20 * std::max(small, 1e-4)) << "8 000 links against 1 000: " << large << " s, " << small << " s";
}

}  // namespace
