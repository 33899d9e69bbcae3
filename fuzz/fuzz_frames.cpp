// Frame reassembly fed in pieces of every size: it must find exactly the bodies that a
// straight parse of the whole stream finds, and stop at a negative length.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/FrameAssembler.h"

namespace {
// The bodies of a complete stream, read in one go; stops at a corrupt header.
std::vector<std::string> ParseWhole(const std::uint8_t* p, std::size_t size, bool* corrupt) {
    std::vector<std::string> bodies;
    std::size_t at = 0;
    *corrupt = false;
    while (at + 2 <= size) {
        std::int16_t length;
        std::memcpy(&length, p + at, 2);
        if (length < 0) {
            *corrupt = true;
            break;
        }
        at += 2;
        if (at + std::size_t(length) > size) break;
        if (length > 0) bodies.emplace_back(reinterpret_cast<const char*>(p + at), std::size_t(length));
        at += std::size_t(length);
    }
    return bodies;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte chooses how the stream is cut: piece sizes cycle through 1..seed+1,
    // so that a piece may hold several frames.
    const std::size_t seed = data[0] % 64;
    const std::uint8_t* stream = data + 1;
    const std::size_t length = size - 1;

    bool corrupt = false;
    const std::vector<std::string> expected = ParseWhole(stream, length, &corrupt);

    GameLib::socket::FrameAssembler frames;
    std::vector<std::string> got;
    GameLib::socket::BodyBatch bodies;
    bool threw = false;
    std::size_t at = 0, cut = 0;
    while (at < length && !threw) {
        const std::size_t n = std::min(length - at, 1 + (cut++ % (seed + 1)));
        try {
            frames.Feed(stream + at, n, bodies);
        } catch (const GameLib::socket::CorruptStreamError&) {
            threw = true;
        }
        at += n;
        // Taken now and then only, so that the batch also grows while it is read.
        if (cut % 3 != 0 && !threw && at < length) continue;
        while (!bodies.empty()) {
            const VellumEngine::BytesView body = bodies.Take();
            if (body.empty()) std::abort();  // an empty frame is never a body
            got.emplace_back(reinterpret_cast<const char*>(body.data), body.size);
        }
    }
    if (got != expected || threw != corrupt) std::abort();
    return 0;
}
