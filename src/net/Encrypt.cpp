/*
 * Decodes resource buffers that begin with a configured marker and hands the rest back untouched.
 * The stored marker bytes serve twice: as the prefix to compare and, through their length, as the
 * offset of the fields behind it. The bounds checks run before the payload is copied and unmasked,
 * so a malformed resource throws without a partial result.
 */
#include "net/Encrypt.h"

#include <algorithm>
#include <stdexcept>

#include "net/ByteArray.h"
#include "net/LittleEndian.h"

namespace GameLib::encrypt {
namespace le = GameLib::socket::le;

namespace {
[[noreturn]] void Malformed(const std::string& why) {
    throw std::runtime_error("Encrypt.EncryptRes: malformed resource: " + why);
}
}  // namespace

void Encrypt::SetEncryptResKey(const std::optional<std::string>& name) {
    GameLib::socket::ByteArray key;
    if (name) key.writeString(*name);
    encryptResName = key.bytes();
}

bool Encrypt::CheckNeedEncryptRes(const VellumEngine::BytesPtr& data) const {
    if (!encryptResName || !data) return false;
    const auto& marker = *encryptResName;
    // The size test comes first because std::equal reads marker.size() bytes from data without
    // checking its end.
    return data->size() >= marker.size() && std::equal(marker.begin(), marker.end(), data->begin());
}

VellumEngine::BytesPtr Encrypt::EncryptRes(const VellumEngine::BytesPtr& data) const {
    if (!CheckNeedEncryptRes(data)) return data;
    const VellumEngine::Bytes& in = *data;
    const std::size_t header = encryptResName->size();
    if (in.size() < header + 6)
        Malformed("the header needs " + std::to_string(header + 6) + " bytes, the data has " + std::to_string(in.size()));
    const std::int32_t count = le::Load<std::int32_t>(in.data() + header);
    const std::int16_t maskLength = le::Load<std::int16_t>(in.data() + header + 4);
    if (maskLength < 0) Malformed("negative mask length " + std::to_string(maskLength));
    // With the name "abc" the marker takes 2 + 3 = 5 bytes, so count sits at 5, the mask length at
    // 9 and the mask at 11; a 4-byte mask puts the payload at 15.
    const std::size_t maskStart = header + 6;
    const std::size_t payloadStart = maskStart + std::size_t(maskLength);
    if (payloadStart > in.size())
        Malformed("the mask of " + std::to_string(maskLength) + " bytes runs past the end of the data");
    const std::size_t payloadSize = in.size() - payloadStart;
    // An empty mask has no byte to XOR with, and p, already 1 after its first step, would never
    // equal an L of 0 and wrap.
    if (count >= 1 && maskLength == 0) Malformed("an empty mask for " + std::to_string(count) + " masked bytes");
    if (count > 0 && std::size_t(count) > payloadSize)
        Malformed("count " + std::to_string(count) + " exceeds the payload of " + std::to_string(payloadSize) + " bytes");

    // Works on a copy, since the caller's buffer may be shared; bytes past count stay as they
    // were.
    VellumEngine::Bytes payload(in.begin() + std::ptrdiff_t(payloadStart), in.end());
    const std::uint8_t* mask = in.data() + maskStart;
    const std::size_t L = std::size_t(maskLength);
    // A negative count masks nothing, like a count of 0.
    for (std::size_t i = 0, p = 0; i < std::size_t(std::max<std::int32_t>(count, 0)); ++i) {
        payload[i] ^= mask[p];
        if (++p == L) p = 0;
    }
    return VellumEngine::MakeBytes(std::move(payload));
}

}  // namespace GameLib::encrypt
