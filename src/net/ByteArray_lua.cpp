// Script face of the byte buffer: GameLib.socket.ByteArray.
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "lua/LuaBinder.h"
#include "net/ByteArray.h"

namespace GameLib::socket {

namespace {
// A script number as a protocol field of T's width: the low bits of its integer part in
// two's complement (a fraction is dropped toward zero), so that one writer serves the
// signed and the unsigned form of a field. NaN and infinities have no such bits.
template <class T>
T FieldBits(double value, const char* method) {
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string("GameLib.socket.ByteArray.") + method + ": cannot write " +
                                    (std::isnan(value) ? "NaN" : "an infinite number"));
    using U = std::make_unsigned_t<T>;
    const double whole = std::trunc(value);
    if (std::fabs(whole) < 0x1p63) return T(U(std::int64_t(whole)));  // integer conversions keep the low bits
    const double span = std::ldexp(1.0, 8 * int(sizeof(T)));
    double low = std::fmod(whole, span);  // exact for every finite double
    if (low < 0) low += span;
    return T(U(low));
}
}  // namespace

void RegisterByteArray(QuillLua::LuaBinder& b) {
    using QuillLua::Defaults;
    using VellumEngine::BytesView;
    using B = ByteArray;
    // Lambdas rather than member pointers: the calls inline into the binding's dispatch,
    // which keeps the per-field cost of protocol code low.
    b.Class<B>("ByteArray")
        .Constructor([] { return std::make_shared<B>(); })
        .Method("init", [](B& a) { a.init(); })
        .Method("reSet", [](B& a) { a.reSet(); })
        // Borrowed: the bytes are copied in, so a body or a Lua string costs no copy of its own.
        .Method("loadBytes", Defaults(1), [](B& a, BytesView data, std::optional<int> start) { a.loadBytes(data, start.value_or(0)); })
        .Method("loadBytesOffset", [](B& a, BytesView data, int offset, int count) { a.loadBytesOffset(data, offset, count); })
        .Method("getPosition", [](B& a) { return a.getPosition(); })
        .Method("setPosition", [](B& a, std::int64_t position) { a.setPosition(position); })
        // A plain script number: lengths compare with numbers in scripts, and stay far below 2^53.
        .Method("getLength", [](B& a) { return double(a.getLength()); })
        .Method("getSendBytes", [](B& a) { return a.getSendBytes(); })
        .Method("writeByte", [](B& a, double v) { a.writeByte(FieldBits<std::uint8_t>(v, "writeByte")); })
        .Method("writeBoolean", [](B& a, bool v) { a.writeBoolean(v); })
        .Method("writeShort", [](B& a, double v) { a.writeShort(FieldBits<std::int16_t>(v, "writeShort")); })
        .Method("writeInt", [](B& a, double v) { a.writeInt(FieldBits<std::int32_t>(v, "writeInt")); })
        .Method("writeNumber", [](B& a, double v) { a.writeNumber(v); })
        .Method("writeString", [](B& a, const std::optional<std::string>& text) {
            if (text) a.writeString(*text);  // an absent text writes nothing
        })
        .Method("readByte", [](B& a) { return int(a.readByte()); })
        .Method("readUByte", [](B& a) { return int(a.readUByte()); })
        .Method("readBoolean", [](B& a) { return a.readBoolean(); })
        .Method("readShort", [](B& a) { return int(a.readShort()); })
        .Method("readUShort", [](B& a) { return int(a.readUShort()); })
        .Method("readInt", [](B& a) { return a.readInt(); })
        .Method("readUInt", [](B& a) { return double(a.readUInt()); })
        .Method("readNumber", [](B& a) { return a.readNumber(); })
        .Method("readString", [](B& a) { return a.readString(); })
        .Method("readIntString", [](B& a) { return a.readIntString(); })
        .End();
}

}  // namespace GameLib::socket
