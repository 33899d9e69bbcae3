#pragma once
#include <string>
#include <string_view>

#include "engine/Bytes.h"

namespace VellumEngine {

// Conversion of loaded bytes into the engine's text form, UTF-8.
namespace TextEncoding {

// The charset parameter of a Content-Type value ("text/plain; charset=GBK" -> "GBK"),
// unquoted; empty when there is none.
std::string CharsetOf(std::string_view contentType);

// bytes as UTF-8 text: converted from charset unless charset is empty or
// UTF-8; a leading byte-order mark is removed. An unknown charset leaves the bytes as
// they are; a sequence that is invalid in charset becomes U+FFFD.
std::string ToUtf8(std::string_view bytes, std::string_view charset);
inline std::string ToUtf8(const Bytes& bytes, std::string_view charset) {
    return ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), charset);
}

// The platform's conversion from charset (TextEncoding_posix.cpp: iconv; _win32.cpp: the
// code pages): the bytes unchanged for an unknown charset, U+FFFD for invalid sequences.
std::string ConvertToUtf8(std::string_view bytes, std::string_view charset);

}  // namespace TextEncoding
}  // namespace VellumEngine
