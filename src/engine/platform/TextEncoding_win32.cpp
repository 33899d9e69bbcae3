// Charset conversion with the Windows code pages.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/platform/TextEncoding.h"

namespace VellumEngine::TextEncoding {

namespace {
struct CodePage {
    const char* name;
    UINT page;
};
constexpr CodePage kCodePages[] = {
    {"gb2312", 936}, {"gbk", 936},        {"cp936", 936},         {"gb18030", 54936},   {"big5", 950},
    {"shift_jis", 932}, {"euc-kr", 949}, {"iso-8859-1", 28591}, {"latin1", 28591},    {"windows-1252", 1252},
    {"us-ascii", 20127},
};

UINT CodePageOf(std::string_view charset) {
    std::string lower(charset);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const CodePage& c : kCodePages)
        if (lower == c.name) return c.page;
    return 0;
}
}  // namespace

// Invalid sequences become U+FFFD, as MultiByteToWideChar does without MB_ERR_INVALID_CHARS.
std::string ConvertToUtf8(std::string_view bytes, std::string_view charset) {
    UINT page = CodePageOf(charset);
    if (page == 0 || bytes.empty()) return std::string(bytes);
    int wide = MultiByteToWideChar(page, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (wide <= 0) return std::string(bytes);
    std::wstring text(size_t(wide), L'\0');
    MultiByteToWideChar(page, 0, bytes.data(), int(bytes.size()), text.data(), wide);
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace VellumEngine::TextEncoding
