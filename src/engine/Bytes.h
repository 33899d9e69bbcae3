#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace VellumEngine {

// A counted byte sequence. Bodies and loads are handed around as shared, immutable
// buffers so that a packet or a download crosses to the scripts without a copy.
using Bytes = std::vector<std::uint8_t>;
using BytesPtr = std::shared_ptr<const Bytes>;

inline BytesPtr MakeBytes(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

}  // namespace VellumEngine
