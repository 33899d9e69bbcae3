// The UI font's files: one that is missing and one that is damaged are told apart, the
// damaged one with FreeType's reason, and the faces that open still lay text out.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/Font.h"
#include "support/ConsoleCapture.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace VellumEngine;

namespace {

class FontFilesTest : public QuillTest::EngineFixture {};

TEST_F(FontFilesTest, AMissingFileAndADamagedOneAreNamedEachWithWhatIsWrong) {
    QuillTest::TempDir dir;
    const std::string garbage = dir / "garbage.ttf", cut = dir / "cut.ttf", absent = dir / "absent.ttf";
    QuillTest::WriteFile(garbage, std::string(4096, '\x5a'));
    const std::string real = QuillTest::ReadFile(UI::Font::RegularPath());
    ASSERT_GT(real.size(), 1000u);
    QuillTest::WriteFile(cut, real.substr(0, 64));  // a font's first bytes only

    UI::Font::Files files = UI::Font::DefaultFiles();
    files.style[1] = garbage;
    files.style[2] = cut;
    files.style[3] = absent;
    QuillTest::ConsoleCapture console;
    UI::Font font(files);
    EXPECT_EQ(console.Count("UI font damaged: " + garbage + " (FreeType: unknown file format)"), 1);
    EXPECT_EQ(console.Count("UI font damaged: " + cut + " (FreeType: "), 1);
    EXPECT_EQ(console.Count("UI font missing: " + absent), 1);
    EXPECT_EQ(console.Count("UI font missing: " + garbage), 0);
    EXPECT_EQ(console.Count("UI font"), 3) << "the good files say nothing";

    // The regular face opened: text is laid out with it.
    EXPECT_GT(font.Metrics(20).lineHeight, 0);
    EXPECT_GT(font.Glyph(U'A', 20, UI::FontStyle::Normal).advance, 0);
}

}  // namespace
