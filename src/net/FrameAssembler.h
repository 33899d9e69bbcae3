#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/Bytes.h"

namespace GameLib::socket {

// A received header with a negative length: the stream can no longer be trusted.
class CorruptStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reassembles the game connection's frames (a signed 16-bit little-endian length, then
// that many body bytes) from whatever chunks the socket delivers. A chunk may hold many
// frames and end inside one: every complete body is split out at once, allocated at its
// exact size, and the unfinished frame waits for the next chunk. Frames of length 0
// carry nothing and are skipped.
class FrameAssembler {
public:
    static constexpr std::size_t kHeaderLen = 2;

    // Appends the bodies that the n bytes complete to bodies, in stream order. A negative
    // length throws CorruptStreamError after the bodies before it were appended; the
    // assembler then waits for a header again.
    void Feed(const std::uint8_t* data, std::size_t n, std::vector<VellumEngine::BytesPtr>& bodies);

    bool waitingForHeader() const { return !body_ && headRead_ == 0; }
    void reset();

private:
    std::array<std::uint8_t, kHeaderLen> head_{};
    std::size_t headRead_ = 0;
    std::size_t bodyRead_ = 0;
    std::shared_ptr<VellumEngine::Bytes> body_;  // the frame being completed, if any
};

}  // namespace GameLib::socket
