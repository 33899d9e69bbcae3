#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace GameLib::socket::utf8 {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool IsValid(const std::uint8_t* data, std::size_t size);

// The bytes as UTF-8 text: every ill-formed sequence becomes U+FFFD, one replacement per
// maximal ill-formed subpart, as decoders of the Unicode standard's practice do.
std::string Decode(const std::uint8_t* data, std::size_t size);

}  // namespace GameLib::socket::utf8
