#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

#include "engine/Bytes.h"

namespace GameLib::socket {

// A received header with a negative length: the stream can no longer be trusted.
class CorruptStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reassembles the game connection's frames (a signed 16-bit little-endian length, then
// that many body bytes) from whatever pieces the socket delivers. The caller receives
// straight into space(), so each body is allocated once, at its exact size, and handed
// on without a copy. Frames of length 0 carry nothing and are skipped.
class FrameAssembler {
public:
    static constexpr std::size_t kHeaderLen = 2;

    // Where the next received bytes go: the rest of the header, or the rest of the body.
    std::span<std::uint8_t> space();
    // n bytes (at most space().size()) were received into space(). Returns the body that
    // they completed, else null. A negative length throws CorruptStreamError; the
    // assembler then waits for a header again.
    VellumEngine::BytesPtr commit(std::size_t n);

    bool waitingForHeader() const { return msgLen_ == 0; }
    // Part of a frame has come, the rest has not.
    bool midFrame() const { return msgLen_ != 0 || headRead_ != 0; }
    void reset();

private:
    std::array<std::uint8_t, kHeaderLen> headBuffer_{};
    std::size_t headRead_ = 0;
    std::size_t msgLen_ = 0;
    std::size_t readNum_ = 0;
    std::shared_ptr<VellumEngine::Bytes> bodyBuffer_;
};

}  // namespace GameLib::socket
