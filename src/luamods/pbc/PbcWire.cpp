/*
 * Decodes and encodes the protobuf wire format. The reading methods advance one cursor, p_,
 * towards end_ and return false when the input is cut short or malformed; a failed read may
 * already have moved the cursor, so callers should stop there. The Append functions build the same
 * encodings at the end of a string.
 */
#include "PbcWire.h"

#include <cstring>

namespace Pbc {

bool WireReader::Varint(std::uint64_t& v) {
    v = 0;
    // Seven bits per byte, lowest group first: AC 02 gives 0x2C + (2 << 7) = 300.
    for (int shift = 0; shift < 70; shift += 7) {
        if (p_ == end_) return false;
        const std::uint8_t b = *p_++;
        if (shift < 64) v |= std::uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;  // more than 10 bytes
}

bool WireReader::Fixed32(std::uint32_t& v) {
    if (end_ - p_ < 4) return false;
    v = std::uint32_t(p_[0]) | std::uint32_t(p_[1]) << 8 | std::uint32_t(p_[2]) << 16 | std::uint32_t(p_[3]) << 24;
    p_ += 4;
    return true;
}

bool WireReader::Fixed64(std::uint64_t& v) {
    std::uint32_t lo = 0, hi = 0;
    // Checking all 8 bytes first means neither half can fail below.
    if (end_ - p_ < 8) return false;
    Fixed32(lo);
    Fixed32(hi);
    v = lo | std::uint64_t(hi) << 32;
    return true;
}

bool WireReader::Bytes(const std::uint8_t*& data, std::size_t& size) {
    std::uint64_t n;
    // Compares in 64 bits before narrowing, so a huge length cannot wrap into a small one. The
    // result points into the input and is not a copy.
    if (!Varint(n) || n > std::uint64_t(end_ - p_)) return false;
    data = p_;
    size = std::size_t(n);
    p_ += size;
    return true;
}

bool WireReader::Key(std::uint32_t& field, int& wireType) {
    std::uint64_t key;
    if (!Varint(key) || key > 0xffffffffu) return false;
    // Key 0x12 splits into field 2 and wire type 2; field 0 is rejected.
    field = std::uint32_t(key >> 3);
    wireType = int(key & 7);
    return field != 0;
}

bool WireReader::Skip(int wireType, std::uint32_t field, int depth) {
    std::uint64_t v;
    std::uint32_t v32;
    const std::uint8_t* data;
    std::size_t size;
    switch (wireType) {
        case kWireVarint: return Varint(v);
        case kWireFixed64: return Fixed64(v);
        case kWireBytes: return Bytes(data, size);
        case kWireFixed32: return Fixed32(v32);
        case kWireStartGroup: {
            // Limits recursion, so deeply nested groups in the input cannot exhaust the stack.
            if (depth >= 64) return false;
            for (;;) {
                std::uint32_t f;
                int wt;
                if (!Key(f, wt)) return false;
                // An end marker must carry the number of the group it closes.
                if (wt == kWireEndGroup) return f == field;
                if (!Skip(wt, f, depth + 1)) return false;
            }
        }
        default: return false;
    }
}

void AppendVarint(std::string& out, std::uint64_t v) {
    char buf[10];
    int n = 0;
    // The body runs at least once, so zero still writes one byte.
    do {
        buf[n++] = char((v & 0x7f) | (v > 0x7f ? 0x80 : 0));
        v >>= 7;
    } while (v);
    out.append(buf, std::size_t(n));
}

void AppendFixed32(std::string& out, std::uint32_t v) {
    char buf[4];
    for (int i = 0; i < 4; ++i) buf[i] = char(v >> (8 * i));
    out.append(buf, 4);
}

void AppendFixed64(std::string& out, std::uint64_t v) {
    AppendFixed32(out, std::uint32_t(v));
    AppendFixed32(out, std::uint32_t(v >> 32));
}

void AppendKey(std::string& out, std::uint32_t field, int wireType) { AppendVarint(out, std::uint64_t(field) << 3 | unsigned(wireType)); }

}  // namespace Pbc
