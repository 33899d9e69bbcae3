/*
 * Shrinks byte streams by leaving out zero bytes, and restores them. Pack picks a masked or a raw
 * form for each group of 8 bytes. UnpackedSize walks the tags and checks every length without
 * writing; Unpack repeats that walk without checks, so the same bytes must have passed
 * UnpackedSize first.
 */
#include "ZeroPack.h"

#include <cstring>

namespace Sproto {
namespace {

// The count byte stores groups minus one, so 255 stands for 256.
constexpr std::size_t kMaxRawGroups = 256;

// Set bits per tag byte (a table: the portable builds have no popcount instruction).
constexpr auto kBitCount = [] {
    struct Table {
        std::uint8_t n[256];
    } t{};
    for (int i = 0; i < 256; ++i) t.n[i] = std::uint8_t((i & 1) + ((i >> 1) & 1) + ((i >> 2) & 1) + ((i >> 3) & 1) + ((i >> 4) & 1) +
                                                       ((i >> 5) & 1) + ((i >> 6) & 1) + ((i >> 7) & 1));
    return t;
}();

// Group g of the input (zero-padded into spare when it is the short last one) and the mask
// of its non-zero bytes.
const std::uint8_t* Group(const std::uint8_t* in, std::size_t size, std::size_t g, std::uint8_t spare[8], unsigned& mask) {
    // Needs g below the group count. The result may point into spare, which must live as long as
    // it is used.
    const std::size_t start = g * 8;
    const std::uint8_t* group = in + start;
    if (size - start < 8) {
        std::memset(spare, 0, 8);
        std::memcpy(spare, group, size - start);
        group = spare;
    }
    mask = 0;
    for (int i = 0; i < 8; ++i) mask |= unsigned(group[i] != 0) << i;
    return group;
}

}  // namespace

std::size_t ZeroPack::PackBound(std::size_t size) {
    const std::size_t groups = (size + 7) / 8;
    // Size 8 gives 9 + 2 = 11, enough for the 10 bytes of a single raw group.
    return groups * 9 + 2 * (groups / kMaxRawGroups + 1);
}

std::size_t ZeroPack::Pack(const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
    const std::size_t groups = (size + 7) / 8;
    std::size_t o = 0;
    std::uint8_t* runHeader = nullptr;  // the 0xFF of the open raw run
    std::size_t runGroups = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint8_t spare[8];
        unsigned mask;
        const std::uint8_t* group = Group(in, size, g, spare, mask);
        const int nonZero = kBitCount.n[mask];
        // A full group opens a raw run; a run goes on while groups stay dense.
        const bool raw = nonZero == 8 || (runHeader && nonZero >= 6);
        if (raw) {
            // A run that has reached its limit gets a new header, even if this group is not full.
            if (!runHeader || runGroups == kMaxRawGroups) {
                runHeader = out + o;
                runHeader[0] = 0xFF;
                runGroups = 0;
                o += 2;
            }
            std::memcpy(out + o, group, 8);
            o += 8;
            // Rewritten for each group, so the header is right wherever the run ends: 0 after one
            // group, 1 after two.
            runHeader[1] = std::uint8_t(runGroups++);
            continue;
        }
        runHeader = nullptr;
        // The mask is never 0xFF here, because full groups go raw; that keeps 0xFF free as the run
        // marker.
        out[o++] = std::uint8_t(mask);
        for (int i = 0; i < 8; ++i)
            if (group[i]) out[o++] = group[i];
    }
    return o;
}

std::int64_t ZeroPack::UnpackedSize(const std::uint8_t* in, std::size_t size) {
    std::size_t i = 0;
    std::int64_t out = 0;
    while (i < size) {
        const std::uint8_t tag = in[i++];
        if (tag == 0xFF) {
            if (i >= size) return -1;
            const std::size_t bytes = (std::size_t(in[i++]) + 1) * 8;
            if (size - i < bytes) return -1;
            i += bytes;
            out += std::int64_t(bytes);
        } else {
            const std::size_t bytes = std::size_t(kBitCount.n[tag]);
            if (size - i < bytes) return -1;
            i += bytes;
            out += 8;
        }
    }
    return out;
}

void ZeroPack::Unpack(const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t tag = in[i++];
        if (tag == 0xFF) {
            const std::size_t bytes = (std::size_t(in[i++]) + 1) * 8;
            std::memcpy(out, in + i, bytes);
            i += bytes;
            out += bytes;
            continue;
        }
        // Low bit first, as in Group: tag 0x05 followed by 7 and 9 gives 7 0 9 0 0 0 0 0.
        for (int b = 0; b < 8; ++b) *out++ = (tag >> b) & 1 ? in[i++] : 0;
    }
}

}  // namespace Sproto
