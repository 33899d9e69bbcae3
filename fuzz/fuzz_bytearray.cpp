// The byte buffer's readers over any bytes, in any order: they return values or throw
// std::exception, never read out of bounds, and texts always come back as valid UTF-8.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "net/ByteArray.h"
#include "net/Utf8.h"

namespace {
void RequireUtf8(const std::string& s) {
    if (!GameLib::socket::utf8::IsValid(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte counts the operation bytes that follow; the rest is the loaded data.
    const std::size_t ops = std::min<std::size_t>(data[0] % 32, size - 1);
    const std::uint8_t* op = data + 1;
    auto payload = VellumEngine::MakeBytes(VellumEngine::Bytes(data + 1 + ops, data + size));

    GameLib::socket::ByteArray a;
    a.loadBytes(payload);
    if (a.getLength() != std::int64_t(payload->size())) std::abort();
    for (std::size_t i = 0; i < ops; ++i) {
        try {
            switch (op[i] % 12) {
                case 0: a.readByte(); break;
                case 1: a.readUByte(); break;
                case 2: a.readBoolean(); break;
                case 3: a.readShort(); break;
                case 4: a.readUShort(); break;
                case 5: a.readInt(); break;
                case 6: a.readUInt(); break;
                case 7: a.readNumber(); break;
                case 8: RequireUtf8(a.readString()); break;
                case 9: RequireUtf8(a.readIntString()); break;
                case 10: a.setPosition(op[i] / 12); break;
                case 11:  // reloads a prefix over the same bytes: the content stays as it was
                    a.setPosition(0);
                    a.loadBytesOffset(payload, 0, op[i] / 12);
                    break;
            }
        } catch (const std::exception&) {
        }
        if (a.getLength() != std::int64_t(payload->size())) std::abort();  // reading never changes the content
    }

    // Any bytes written as a text come back as their UTF-8 repair.
    std::string text(payload->begin(), payload->end());
    GameLib::socket::ByteArray w;
    try {
        w.writeString(text);
    } catch (const std::length_error&) {
        return 0;
    }
    GameLib::socket::ByteArray r;
    r.loadBytes(w.getSendBytes());
    if (r.readString() != GameLib::socket::utf8::Decode(payload->data(), payload->size())) std::abort();
    return 0;
}
