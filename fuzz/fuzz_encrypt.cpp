// The resource cipher over any resource and key: it decodes or throws std::runtime_error,
// and a decoded payload masked again gives back the stored bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "net/Encrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte gives the key's length; the key follows; the resource is the rest.
    const std::size_t keyLength = std::min<std::size_t>(data[0] % 8, size - 1);
    const std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
    auto resource = VellumEngine::MakeBytes(VellumEngine::Bytes(data + 1 + keyLength, data + size));

    GameLib::encrypt::Encrypt e;
    try {
        e.SetEncryptResKey(key);
    } catch (const std::exception&) {
        return 0;
    }
    VellumEngine::BytesPtr out;
    try {
        out = e.EncryptRes(resource);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (!e.CheckNeedEncryptRes(resource)) {
        if (out != resource) std::abort();  // unmarked data passes through as the same buffer
        return 0;
    }
    // Marked: marker M, count, L, mask, payload. Masking the result again restores it.
    const std::size_t markerLength = 2 + std::size_t(resource->at(0) | (resource->at(1) << 8));
    std::int32_t count;
    std::int16_t maskLength;
    std::memcpy(&count, resource->data() + markerLength, 4);
    std::memcpy(&maskLength, resource->data() + markerLength + 4, 2);
    const std::uint8_t* mask = resource->data() + markerLength + 6;
    const std::uint8_t* stored = mask + maskLength;
    if (out->size() != resource->size() - markerLength - 6 - std::size_t(maskLength)) std::abort();
    for (std::size_t i = 0; i < out->size(); ++i) {
        std::uint8_t back = (*out)[i];
        if (count > 0 && i < std::size_t(count)) back ^= mask[i % std::size_t(maskLength)];
        if (back != stored[i]) std::abort();
    }
    return 0;
}
