#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/platform/TextEncoding.h"
#include "engine/url/UrlLoad.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace VellumEngine;

namespace {

TEST(TextEncoding, CharsetOfContentType) {
    // The parameter name must match as a whole, in either case, and quotes and spaces around its
    // value are dropped.
    struct Case {
        std::string contentType, charset;
    } cases[] = {
        {"text/plain; charset=GBK", "GBK"},
        {"text/html;charset=\"utf-8\"", "utf-8"},
        {"application/json; format=compact;  Charset = ISO-8859-1 ", "ISO-8859-1"},
        {"text/plain", ""},
        {"text/plain; charset", ""},
        {"text/plain; notcharset=big5", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TextEncoding::CharsetOf(c.contentType), c.charset) << c.contentType;
}

TEST(TextEncoding, ConvertsMarksBadBytesAndKeepsUnknownCharsets) {
    // The UTF-16 rows pass their length, since a string built from the bare literal would end at
    // its first zero byte.
    struct Case {
        std::string bytes, charset, text;
    } cases[] = {
        {"\xD6\xD0\xCE\xC4", "GB2312", "中文"},
        {"\xEF\xBB\xBFplain", "", "plain"},               // byte-order mark removed
        {"\xEF\xBB\xBFplain", "UTF-8", "plain"},
        {std::string("\xFF\xFEh\0i\0", 6), "UTF-16", "hi"},  // iconv reads the mark
        {std::string("\xFF\xFEh\0i\0", 6), "UTF-16LE", "hi"},  // mark as U+FEFF, then removed
        {"caf\xE9", "latin1", "café"},
        {"\xD6\xD0\xFF\xCE\xC4", "GBK", "中\xEF\xBF\xBD文"},  // an invalid byte becomes U+FFFD
        {"\xD6\xD0\xCE", "GBK", "中\xEF\xBF\xBD"},            // cut off at the end
        {"as is \xE9", "no-such-charset", "as is \xE9"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextEncoding::ToUtf8(c.bytes, c.charset), c.text) << c.charset;
}

class FileTextTest : public QuillTest::EngineFixture {};

TEST_F(FileTextTest, FileLoadTextDropsTheByteOrderMark) {
    QuillTest::TempDir dir;
    QuillTest::WriteFile(dir / "bom.lua", "\xEF\xBB\xBFprint('hi')");
    auto load = UrlLoad::Start(dir / "bom.lua");
    ASSERT_TRUE(FramesUntil([&] { return load->isDone(); }));
    EXPECT_EQ(load->text(), "print('hi')");
    // The raw bytes keep the mark: 3 for it and 11 for the script make 14.
    EXPECT_EQ(load->bytes()->size(), 14u);
}

}  // namespace
