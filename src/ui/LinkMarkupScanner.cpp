#include "ui/LinkMarkupScanner.h"

#include <cstdint>
#include <cstring>

namespace GameLib::ui {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Decodes the character at i: its code point and byte length, or length 0 when the bytes
// there are no valid UTF-8 (a stray or missing continuation, an overlong form, a surrogate,
// beyond U+10FFFF).
struct Decoded {
    char32_t c = 0;
    std::size_t length = 0;
};
Decoded DecodeAt(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {b, 1};
    int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + std::size_t(extra) >= s.size()) return {};
    char32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) {
        auto next = static_cast<unsigned char>(s[i + std::size_t(k)]);
        if ((next & 0xC0) != 0x80) return {};
        c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
    return {c, std::size_t(extra) + 1};
}

// White space as Unicode-aware regular expressions see it: tab to carriage return and the
// separators (Zs, Zl, Zp).
bool IsWhiteSpace(char32_t c) {
    if (c >= 0x09 && c <= 0x0D) return true;
    switch (c) {
        case 0x20: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::size_t LinkMarkupScanner::InvalidFrom(std::size_t from) {
    // Searches go forward: the broken sequence found last still answers every query up to it.
    if (invalidKnown_ && from >= invalidQueried_ && from <= invalidAt_) return invalidAt_;
    std::size_t i = from;
    while (i < text_.size()) {
        if (static_cast<unsigned char>(text_[i]) < 0x80) {  // ASCII, the most of most texts, eight bytes at a time
            std::uint64_t word = 0;
            if (i + 8 <= text_.size() && (std::memcpy(&word, text_.data() + i, 8), (word & 0x8080808080808080ull) == 0)) i += 8;
            else ++i;
            continue;
        }
        std::size_t length = DecodeAt(text_, i).length;
        if (length == 0) break;
        i += length;
    }
    invalidKnown_ = true, invalidQueried_ = from, invalidAt_ = i;
    return i;
}

std::size_t LinkMarkupScanner::NameRunEnd(std::size_t from) {
    // A later name that starts inside the last run ends where it ends.
    if (from >= runBegin_ && from < runEnd_) return runEnd_;
    std::size_t i = from;
    while (i < text_.size()) {
        Decoded d = DecodeAt(text_, i);
        if (d.length == 0 || d.c == '>' || IsWhiteSpace(d.c)) break;
        i += d.length;
    }
    runBegin_ = from, runEnd_ = i;
    return i;
}

std::size_t LinkMarkupScanner::CloseFrom(std::size_t from) {
    if (closeKnown_ && from >= closeQueried_ && (closeAt_ == npos || from <= closeAt_)) return closeAt_;
    closeKnown_ = true, closeQueried_ = from, closeAt_ = text_.find("</a>", from);
    return closeAt_;
}

bool LinkMarkupScanner::Number(std::size_t at, std::string_view delimiter, Span& number) const {
    std::size_t i = at, n = text_.size();
    std::size_t whole = 0, fraction = 0;
    while (i < n && IsDigit(text_[i])) ++i, ++whole;
    if (i < n && text_[i] == '.') {
        ++i;
        while (i < n && IsDigit(text_[i])) ++i, ++fraction;
        if (fraction == 0) return false;
    } else if (whole == 0) {
        return false;
    }
    if (i < n && text_[i] == '%') ++i;
    if (text_.substr(i, delimiter.size()) != delimiter) return false;
    number = {at, i};
    return true;
}

std::size_t LinkMarkupScanner::QuadTailFrom(std::size_t from, std::size_t& tailEnd, Span& size, Span& width) {
    if (!(tailKnown_ && from >= tailQueried_ && (tailAt_ == npos || from <= tailAt_))) {
        tailKnown_ = true, tailQueried_ = from, tailAt_ = npos;
        constexpr std::string_view kSize = " size=", kWidth = " width=", kEnd = "/>";
        for (std::size_t at = text_.find(kSize, from); at != npos; at = text_.find(kSize, at + 1)) {
            Span s, w;
            std::size_t widthAt = at + kSize.size();
            if (!Number(widthAt, kWidth, s)) continue;
            if (!Number(s.end + kWidth.size(), kEnd, w)) continue;
            tailAt_ = at, tailEnd_ = w.end + kEnd.size(), tailSize_ = s, tailWidth_ = w;
            break;
        }
    }
    tailEnd = tailEnd_, size = tailSize_, width = tailWidth_;
    return tailAt_;
}

bool LinkMarkupScanner::NextLink(std::size_t from, Match& m) {
    constexpr std::string_view kOpen = "<a href=", kFlag = " u=";
    for (std::size_t at = text_.find(kOpen, from); at != npos; at = text_.find(kOpen, at + 1)) {
        std::size_t name = at + kOpen.size(), nameEnd = NameRunEnd(name);
        if (nameEnd == name || text_.substr(nameEnd, kFlag.size()) != kFlag) continue;
        std::size_t flag = nameEnd + kFlag.size();
        if (flag + 1 >= text_.size() || (text_[flag] != '0' && text_[flag] != '1') || text_[flag + 1] != '>') continue;
        std::size_t inner = flag + 2, close = CloseFrom(inner);
        if (close == npos) return false;  // no closing tag: no later link either
        std::size_t end = close + 4;
        if (InvalidFrom(at) < end) continue;
        m.whole = {at, end};
        m.group[0] = {name, nameEnd};
        m.group[1] = {flag, flag + 1};
        m.group[2] = {inner, close};
        return true;
    }
    return false;
}

bool LinkMarkupScanner::NextQuad(std::size_t from, Match& m) {
    constexpr std::string_view kOpen = "<quad name=";
    for (std::size_t at = text_.find(kOpen, from); at != npos; at = text_.find(kOpen, at + 1)) {
        std::size_t name = at + kOpen.size(), tailEnd = 0;
        Span size, width;
        // The shortest name: up to the first complete tail, at least one byte on.
        std::size_t tail = QuadTailFrom(name + 1, tailEnd, size, width);
        if (tail == npos) return false;
        if (InvalidFrom(at) < tailEnd) continue;
        m.whole = {at, tailEnd};
        m.group[0] = {name, tail};
        m.group[1] = size;
        m.group[2] = width;
        return true;
    }
    return false;
}

}  // namespace GameLib::ui
