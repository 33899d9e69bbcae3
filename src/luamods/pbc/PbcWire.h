#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Pbc {

enum WireType { kWireVarint = 0, kWireFixed64 = 1, kWireBytes = 2, kWireStartGroup = 3, kWireEndGroup = 4, kWireFixed32 = 5 };

// Reads protobuf wire data; every read checks the bounds and fails instead of overrunning.
class WireReader {
public:
    WireReader(const std::uint8_t* data, std::size_t size) : begin_(data), p_(data), end_(data + size) {}
    bool AtEnd() const { return p_ == end_; }
    std::size_t Offset() const { return std::size_t(p_ - begin_); }
    bool Varint(std::uint64_t& v);
    bool Fixed32(std::uint32_t& v);
    bool Fixed64(std::uint64_t& v);
    bool Bytes(const std::uint8_t*& data, std::size_t& size);
    // Reads a key: field number and wire type.
    bool Key(std::uint32_t& field, int& wireType);
    // Skips a value of the wire type (groups are skipped whole, to a bounded depth).
    bool Skip(int wireType, std::uint32_t field, int depth = 0);

private:
    const std::uint8_t* begin_;
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

void AppendVarint(std::string& out, std::uint64_t v);
void AppendFixed32(std::string& out, std::uint32_t v);
void AppendFixed64(std::string& out, std::uint64_t v);
void AppendKey(std::string& out, std::uint32_t field, int wireType);

inline std::uint64_t ZigZag(std::int64_t v) { return (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63); }
inline std::int64_t UnZigZag(std::uint64_t v) { return std::int64_t(v >> 1) ^ -std::int64_t(v & 1); }

}  // namespace Pbc
