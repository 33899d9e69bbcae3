#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "net/BodyBatch.h"

namespace GameLib::socket {

// A received header with a negative length: the stream can no longer be trusted.
class CorruptStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reassembles the game connection's frames (a signed 16-bit little-endian length, then
// that many body bytes) from whatever chunks the socket delivers. A chunk may hold many
// frames and end inside one: every complete body is split out of the chunk in place into
// the batch, and the unfinished frame waits, in a buffer of the assembler's own, for the
// next chunk. Frames of length 0 carry nothing and are skipped.
class FrameAssembler {
public:
    static constexpr std::size_t kHeaderLen = 2;

    // Appends the bodies that the n bytes complete to bodies, in stream order. A negative
    // length throws CorruptStreamError after the bodies before it were appended; the
    // assembler then waits for a header again.
    void Feed(const std::uint8_t* data, std::size_t n, BodyBatch& bodies);

    bool waitingForHeader() const { return headRead_ == 0 && bodyLength_ == 0; }
    void reset();

private:
    std::array<std::uint8_t, kHeaderLen> head_{};
    std::size_t headRead_ = 0;
    std::size_t bodyLength_ = 0;  // of the unfinished frame, 0 when there is none
    std::vector<std::uint8_t> partial_;  // its bytes so far
};

}  // namespace GameLib::socket
