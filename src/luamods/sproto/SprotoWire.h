#pragma once
#include <cstddef>
#include <cstdint>

namespace Sproto {

// Reads one encoded struct: a u16 field count, that many u16 field words, then the data
// parts (u32 length + bytes) in field order. Every length is checked against the input.
class StructReader {
public:
    struct Item {
        std::int64_t tag = 0;
        bool inData = false;       // the value lives in a data part
        std::int64_t value = 0;    // the inline value when !inData
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
    };

    // False when the header does not fit.
    bool Open(const std::uint8_t* data, std::size_t size);
    // 1 with the next field in item, 0 at the end, -1 on damaged input.
    int Next(Item& item);
    // Bytes used by the struct once Next returned 0.
    std::size_t Used() const { return dataOffset_; }

    // Reads an integer field either inline or from a 4- or 8-byte data part.
    static bool IntegerOf(const Item& item, std::int64_t& out);

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t fieldCount_ = 0;
    std::size_t word_ = 0;
    std::size_t dataOffset_ = 0;
    std::int64_t tag_ = -1;
};

inline std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint64_t ReadU64(const std::uint8_t* p) { return ReadU32(p) | std::uint64_t(ReadU32(p + 4)) << 32; }

}  // namespace Sproto
