#include "engine/platform/TextEncoding.h"

#include <cctype>
#include <cerrno>

namespace VellumEngine::TextEncoding {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsUtf8(std::string_view charset) {
    std::string name = Lower(charset);
    return name.empty() || name == "utf-8" || name == "utf8";
}

std::string WithoutBom(std::string text) {
    if (std::string_view(text).starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
    return text;
}

}  // namespace

std::string CharsetOf(std::string_view contentType) {
    // Parameters follow the media type, separated by ';': type/subtype; name=value; ...
    size_t pos = contentType.find(';');
    while (pos != std::string_view::npos) {
        std::string_view rest = contentType.substr(pos + 1);
        size_t next = rest.find(';');
        std::string_view param = rest.substr(0, next);
        pos = next == std::string_view::npos ? next : pos + 1 + next;

        while (!param.empty() && std::isspace(static_cast<unsigned char>(param.front()))) param.remove_prefix(1);
        size_t eq = param.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = param.substr(0, eq);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
        if (Lower(name) != "charset") continue;
        std::string_view value = param.substr(eq + 1);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return {};
}

std::string ToUtf8(std::string_view bytes, std::string_view charset) {
    if (IsUtf8(charset)) return WithoutBom(std::string(bytes));
    return WithoutBom(ConvertToUtf8(bytes, charset));
}

}  // namespace VellumEngine::TextEncoding
