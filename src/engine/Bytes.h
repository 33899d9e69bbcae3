#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace VellumEngine {

// A counted byte sequence. Bodies and loads are handed around as shared, immutable
// buffers so that a packet or a download crosses to the scripts without a copy.
using Bytes = std::vector<std::uint8_t>;
using BytesPtr = std::shared_ptr<const Bytes>;

inline BytesPtr MakeBytes(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

// Bytes borrowed from their owner for as long as it holds them (a script argument: for the
// call). No data is "absent"; absent and empty read the same.
struct BytesView {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    BytesView() = default;
    BytesView(std::nullptr_t) {}  // NOLINT: no bytes
    BytesView(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
    BytesView(const BytesPtr& b) : data(b ? b->data() : nullptr), size(b ? b->size() : 0) {}  // NOLINT: a view of any buffer
    bool empty() const { return size == 0; }
};

}  // namespace VellumEngine
