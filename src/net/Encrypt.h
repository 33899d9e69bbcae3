#pragma once
#include <optional>
#include <string>

#include "engine/Bytes.h"

namespace GameLib::encrypt {

// Undoes the byte transform of encoded resource files. An encoded resource starts with a
// marker (a name in the byte buffer's string form: 2-byte length, UTF-8 bytes), then a
// signed 32-bit count, a signed 16-bit mask length L and L mask bytes; the first count
// payload bytes after that are XORed with the mask, cycling. Unmarked data passes through.
class Encrypt {
public:
    // The marker becomes the name in string form; an absent name gives an empty marker,
    // which every data matches.
    void SetEncryptResKey(const std::optional<std::string>& name);
    // True when a marker is set and data begins with exactly its bytes.
    bool CheckNeedEncryptRes(const VellumEngine::BytesPtr& data) const;
    // The decoded payload of a marked resource, else data itself (the same buffer).
    // A malformed marked resource throws std::runtime_error.
    VellumEngine::BytesPtr EncryptRes(const VellumEngine::BytesPtr& data) const;

private:
    std::optional<VellumEngine::Bytes> encryptResName;
};

}  // namespace GameLib::encrypt
