// Charset conversion with iconv.
#include <iconv.h>

#include <cerrno>

#include "engine/platform/TextEncoding.h"

namespace VellumEngine::TextEncoding {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
}

std::string ConvertToUtf8(std::string_view bytes, std::string_view charset) {
    iconv_t cd = iconv_open("UTF-8", std::string(charset).c_str());
    if (cd == iconv_t(-1)) return std::string(bytes);

    std::string out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    char buffer[16384];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        size_t rc = iconv(cd, &in, &inLeft, &to, &toLeft);
        out.append(buffer, size_t(to - buffer));
        if (rc != size_t(-1)) continue;
        if (errno == E2BIG) continue;
        // An invalid sequence (EILSEQ) or one cut off at the end (EINVAL): mark it, go on.
        out += kReplacement;
        if (errno == EINVAL) break;
        ++in;
        --inLeft;
    }
    // Flush a stateful encoding's shift state.
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &to, &toLeft);
    out.append(buffer, size_t(to - buffer));
    iconv_close(cd);
    return out;
}

}  // namespace VellumEngine::TextEncoding
