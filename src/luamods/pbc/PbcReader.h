#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PbcEnv.h"
#include "PbcWire.h"

namespace Pbc {

// One value as read from the wire, normalised for its field's type.
struct WireValue {
    std::int64_t integer = 0;  // every integer type, two's complement for the unsigned ones
    double real = 0;           // float and double
    const std::uint8_t* data = nullptr;  // string, bytes and messages
    std::size_t size = 0;
};

// Reads one scalar of field f in the given wire type.
bool ReadScalar(WireReader& r, int wireType, const Field& f, WireValue& v);

// Reads the value(s) of field f at the reader (its key already read) and hands each to fn;
// packed input of a repeated scalar gives several. False on damaged input or a wire type
// that does not fit the field. Nothing here owns memory, so fn may raise script errors.
template <class Fn>
bool ForEachFieldValue(WireReader& r, int wireType, const Field& f, Fn&& fn) {
    const int expected = f.WireType();
    if (wireType == expected) {
        WireValue v;
        if (expected == kWireBytes) {
            if (!r.Bytes(v.data, v.size)) return false;
        } else if (!ReadScalar(r, wireType, f, v)) {
            return false;
        }
        fn(v);
        return true;
    }
    if (wireType == kWireBytes && f.Packable()) {
        const std::uint8_t* p;
        std::size_t n;
        if (!r.Bytes(p, n)) return false;
        WireReader packed(p, n);
        while (!packed.AtEnd()) {
            WireValue v;
            if (!ReadScalar(packed, expected, f, v)) return false;
            fn(v);
        }
        return true;
    }
    return false;
}

// A parsed message over a copy of its bytes, for the field-by-field getters.
class Reader {
public:
    // Nothing when the bytes do not parse as the type.
    static std::unique_ptr<Reader> Create(const Env& env, const Message* type, const std::uint8_t* data, std::size_t size);

    const Env& env() const { return env_; }
    const Message* type() const { return type_; }
    // Where a value's bytes sit in the data the reader was made from.
    std::size_t OffsetOf(const WireValue& v) const {
        return std::size_t(v.data - reinterpret_cast<const std::uint8_t*>(bytes_.data()));
    }
    // The values of a field (empty when absent).
    const std::vector<WireValue>& Values(const Field& f) const;
    // A reader of a sub-message value (or of an empty one when absent); owned by this reader.
    Reader* Sub(const Field& f, std::size_t index);

private:
    Reader(const Env& env, const Message* type) : env_(env), type_(type) {}
    const Env& env_;
    const Message* type_;
    std::string bytes_;
    std::vector<std::vector<WireValue>> values_;  // by field index
    std::vector<std::unique_ptr<Reader>> children_;
};

}  // namespace Pbc
