#pragma once
#include <cstddef>
#include <cstdint>

namespace Sproto {

// The 0-packing of encoded messages: the input, zero-padded to a multiple of 8, goes in
// groups of 8 bytes; each group becomes a tag byte (bit i set when byte i is not zero) and
// its non-zero bytes. Tag 0xFF is followed by a count N and (N+1) groups copied raw.
class ZeroPack {
public:
    // Upper bound of Pack's output for size input bytes.
    static std::size_t PackBound(std::size_t size);
    // Packs into out (PackBound bytes); returns the packed size.
    static std::size_t Pack(const std::uint8_t* in, std::size_t size, std::uint8_t* out);
    // The unpacked size, or -1 when the stream is damaged.
    static std::int64_t UnpackedSize(const std::uint8_t* in, std::size_t size);
    // Unpacks a stream that UnpackedSize accepted into out (that many bytes).
    static void Unpack(const std::uint8_t* in, std::size_t size, std::uint8_t* out);
};

}  // namespace Sproto
