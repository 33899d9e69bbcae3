#include "net/BodyBatch.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "net/LittleEndian.h"

namespace GameLib::socket {

void BodyBatch::reserve(std::size_t n) {
    if (n <= capacity_) return;
    // Taken bodies are dropped on the way, so a batch read while it fills does not grow forever.
    const std::size_t live = size_ - read_;
    const std::size_t capacity = std::max({n - read_, 2 * capacity_, std::size_t(4096)});
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (live) std::memcpy(bytes.get(), bytes_.get() + read_, live);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
    size_ = live;
    read_ = 0;
}

std::uint8_t* BodyBatch::Append(std::size_t n) {
    reserve(size_ + kLengthBytes + n);
    std::uint8_t* at = bytes_.get() + size_;
    le::Store(at, std::uint16_t(n));
    size_ += kLengthBytes + n;
    ++count_;
    return at + kLengthBytes;
}

void BodyBatch::Append(VellumEngine::BytesView body) {
    std::uint8_t* at = Append(body.size);
    if (body.size) std::memcpy(at, body.data, body.size);
}

void BodyBatch::AppendAll(BodyBatch& other) {
    if (other.empty()) return;
    if (empty()) {
        clear();
        swap(other);
        other.clear();
        return;
    }
    const std::size_t n = other.size_ - other.read_;
    reserve(size_ + n);
    std::memcpy(bytes_.get() + size_, other.bytes_.get() + other.read_, n);
    size_ += n;
    count_ += other.count_;
    other.clear();
}

VellumEngine::BytesView BodyBatch::Take() {
    if (count_ == 0) return {};
    const std::uint8_t* at = bytes_.get() + read_;
    const std::size_t n = le::Load<std::uint16_t>(at);
    read_ += kLengthBytes + n;
    if (--count_ == 0) size_ = read_ = 0;  // the next bodies start at the front again
    return {at + kLengthBytes, n};
}

void BodyBatch::release() {
    clear();
    bytes_.reset();
    capacity_ = 0;
}

void BodyBatch::swap(BodyBatch& other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
    std::swap(read_, other.read_);
    std::swap(count_, other.count_);
}

}  // namespace GameLib::socket
