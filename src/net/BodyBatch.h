#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/Bytes.h"

namespace GameLib::socket {

// Received bodies in arrival order, packed one after another in a single buffer, each
// behind its 2-byte length: a body costs no allocation of its own, and a batch changes
// hands between threads as a whole. The buffer keeps its capacity when the batch is
// emptied, so a batch that is refilled allocates only while the traffic grows.
class BodyBatch {
public:
    BodyBatch() = default;
    BodyBatch(const BodyBatch&) = delete;
    BodyBatch& operator=(const BodyBatch&) = delete;

    // Adds a body of n bytes (1 to 32767) and returns where its bytes go.
    std::uint8_t* Append(std::size_t n);
    void Append(VellumEngine::BytesView body);
    // Moves every body of other that is not yet taken behind these; other ends empty.
    void AppendAll(BodyBatch& other);

    // Bodies not yet taken.
    std::size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The oldest body not yet taken; valid until the batch is next changed.
    VellumEngine::BytesView Take();
    // Drops every body; the buffer stays for the next ones.
    void clear() { size_ = read_ = count_ = 0; }
    // Gives the memory back too.
    void release();
    void swap(BodyBatch& other) noexcept;

private:
    static constexpr std::size_t kLengthBytes = 2;
    void reserve(std::size_t n);

    std::unique_ptr<std::uint8_t[]> bytes_;  // not zero-filled: every byte is written before it is read
    std::size_t capacity_ = 0, size_ = 0;
    std::size_t read_ = 0;   // where the oldest untaken body's length is
    std::size_t count_ = 0;  // bodies from read_ on
};

}  // namespace GameLib::socket
