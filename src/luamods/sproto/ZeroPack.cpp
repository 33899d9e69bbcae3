#include "ZeroPack.h"

#include <bit>
#include <cstring>

namespace Sproto {
namespace {

constexpr std::size_t kMaxRawGroups = 256;

// Copies group g of the input, zero-padded, and counts its non-zero bytes.
int LoadGroup(const std::uint8_t* in, std::size_t size, std::size_t g, std::uint8_t group[8]) {
    const std::size_t start = g * 8;
    const std::size_t n = size - start < 8 ? size - start : 8;
    std::memset(group, 0, 8);
    std::memcpy(group, in + start, n);
    int nonZero = 0;
    for (int i = 0; i < 8; ++i) nonZero += group[i] != 0;
    return nonZero;
}

}  // namespace

std::size_t ZeroPack::PackBound(std::size_t size) {
    const std::size_t groups = (size + 7) / 8;
    return groups * 9 + 2 * (groups / kMaxRawGroups + 1);
}

std::size_t ZeroPack::Pack(const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
    const std::size_t groups = (size + 7) / 8;
    std::size_t o = 0;
    std::uint8_t* runHeader = nullptr;  // the 0xFF of the open raw run
    std::size_t runGroups = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint8_t group[8];
        const int nonZero = LoadGroup(in, size, g, group);
        // A full group opens a raw run; a run goes on while groups stay dense.
        const bool raw = nonZero == 8 || (runHeader && nonZero >= 6);
        if (raw) {
            if (!runHeader || runGroups == kMaxRawGroups) {
                runHeader = out + o;
                runHeader[0] = 0xFF;
                runGroups = 0;
                o += 2;
            }
            std::memcpy(out + o, group, 8);
            o += 8;
            runHeader[1] = std::uint8_t(runGroups++);
            continue;
        }
        runHeader = nullptr;
        std::uint8_t& tag = out[o++];
        tag = 0;
        for (int i = 0; i < 8; ++i)
            if (group[i]) {
                tag |= std::uint8_t(1u << i);
                out[o++] = group[i];
            }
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
            const std::size_t bytes = std::size_t(std::popcount(tag));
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
        for (int b = 0; b < 8; ++b) *out++ = (tag >> b) & 1 ? in[i++] : 0;
    }
}

}  // namespace Sproto
