// The byte buffer's readers over any bytes, in any order: they return values or throw
// std::exception, never read out of bounds, and texts always come back as valid UTF-8.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "net/ByteArray.h"
#include "net/Utf8.h"

namespace {
void RequireUtf8(const std::string& s) {
    if (!GameLib::socket::utf8::IsValid(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())) std::abort();
}

// An independent repair to compare with: the table of well-formed UTF-8 byte sequences
// (first byte, then the range allowed for the second; later bytes 80..BF), and one U+FFFD
// for each maximal subpart of an ill-formed sequence.
std::string ReferenceRepair(const std::uint8_t* p, std::size_t n) {
    struct Lead { std::uint8_t first, last; int length; std::uint8_t secondLow, secondHigh; };
    static const Lead leads[] = {{0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
                                 {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
                                 {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F}};
    const char* replacement = "\xEF\xBF\xBD";
    std::string out;
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            out += char(p[i++]);
            continue;
        }
        const Lead* lead = nullptr;
        for (const Lead& l : leads)
            if (p[i] >= l.first && p[i] <= l.last) lead = &l;
        if (!lead) {
            out += replacement;
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < std::size_t(lead->length) && i + j < n; ++j) {
            const std::uint8_t low = j == 1 ? lead->secondLow : 0x80, high = j == 1 ? lead->secondHigh : 0xBF;
            if (p[i + j] < low || p[i + j] > high) break;
        }
        if (j == std::size_t(lead->length)) out.append(reinterpret_cast<const char*>(p + i), j);
        else out += replacement;
        i += j;
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte counts the operation bytes that follow; the rest is the loaded data.
    const std::size_t ops = std::min<std::size_t>(data[0] % 32, size - 1);
    const std::uint8_t* op = data + 1;
    auto payload = VellumEngine::MakeBytes(VellumEngine::Bytes(data + 1 + ops, data + size));

    GameLib::socket::ByteArray a;
    a.loadBytes(payload);
    if (a.getLength() != std::int64_t(payload->size())) std::abort();
    for (std::size_t i = 0; i < ops; ++i) {
        try {
            switch (op[i] % 12) {
                case 0: a.readByte(); break;
                case 1: a.readUByte(); break;
                case 2: a.readBoolean(); break;
                case 3: a.readShort(); break;
                case 4: a.readUShort(); break;
                case 5: a.readInt(); break;
                case 6: a.readUInt(); break;
                case 7: a.readNumber(); break;
                case 8: RequireUtf8(a.readString()); break;
                case 9: RequireUtf8(a.readIntString()); break;
                case 10: a.setPosition(op[i] / 12); break;
                case 11:  // reloads a prefix over the same bytes: the content stays as it was
                    a.setPosition(0);
                    a.loadBytesOffset(payload, 0, op[i] / 12);
                    break;
            }
        } catch (const std::exception&) {
        }
        if (a.getLength() != std::int64_t(payload->size())) std::abort();  // reading never changes the content
    }

    // Any bytes written as a text come back as their UTF-8 repair.
    std::string text(payload->begin(), payload->end());
    GameLib::socket::ByteArray w;
    try {
        w.writeString(text);
    } catch (const std::length_error&) {
        return 0;
    }
    GameLib::socket::ByteArray r;
    r.loadBytes(w.getSendBytes());
    if (r.readString() != ReferenceRepair(payload->data(), payload->size())) std::abort();
    return 0;
}
