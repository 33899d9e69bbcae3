#include "net/Utf8.h"

#include <cstring>

namespace GameLib::socket::utf8 {
namespace {
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed sequence at p (1 to 4), or 0 when it is ill-formed; then
// *subpart tells how many bytes make its maximal ill-formed subpart (at least 1).
std::size_t SequenceAt(const std::uint8_t* p, std::size_t left, std::size_t* subpart) {
    std::uint8_t b = p[0];
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        *subpart = 1;
        return 0;
    }
    for (std::size_t i = 1; i < need; ++i) {
        bool fits = i < left && p[i] >= (i == 1 ? lo : 0x80) && p[i] <= (i == 1 ? hi : 0xBF);
        if (!fits) {
            *subpart = i;
            return 0;
        }
    }
    return need;
}

// Length of the leading run of ASCII bytes, eight at a time.
std::size_t AsciiPrefix(const std::uint8_t* p, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < size && p[i] < 0x80) ++i;
    return i;
}
}  // namespace

bool IsValid(const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        i += AsciiPrefix(data + i, size - i);
        if (i == size) break;
        std::size_t subpart = 0;
        std::size_t n = SequenceAt(data + i, size - i, &subpart);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string Decode(const std::uint8_t* data, std::size_t size) {
    const char* chars = reinterpret_cast<const char*>(data);
    if (IsValid(data, size)) return std::string(chars, size);
    std::string out;
    out.reserve(size + 8);
    std::size_t i = 0;
    while (i < size) {
        std::size_t subpart = 0;
        std::size_t n = SequenceAt(data + i, size - i, &subpart);
        if (n) {
            out.append(chars + i, n);
            i += n;
        } else {
            out.append(kReplacement, 3);
            i += subpart;
        }
    }
    return out;
}

}  // namespace GameLib::socket::utf8
