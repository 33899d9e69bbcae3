/*
 * Parses a message's bytes into one value list per field, then answers getters from those lists.
 * Reader::Create copies the input and walks it key by key, skipping field numbers the type does
 * not know and giving up with null on the first damaged item. Sub-messages stay as raw byte ranges
 * until Sub parses them with another Create.
 */
#include "PbcReader.h"

#include <cstring>

#include "PbcWire.h"

namespace Pbc {
bool ReadScalar(WireReader& r, int wireType, const Field& f, WireValue& v) {
    std::uint64_t u = 0;
    std::uint32_t u32 = 0;
    switch (wireType) {
        case kWireVarint:
            if (!r.Varint(u)) return false;
            switch (f.type) {
                // Truncates to the low 32 bits and then sign-extends, so a varint with all 64 bits
                // set reads as -1.
                case kInt32: case kEnum: v.integer = std::int32_t(u); break;
                case kUInt32: v.integer = std::uint32_t(u); break;
                case kSInt32: v.integer = std::int32_t(UnZigZag(u)); break;
                case kSInt64: v.integer = UnZigZag(u); break;
                case kBool: v.integer = u != 0; break;
                default: v.integer = std::int64_t(u); break;
            }
            return true;
        case kWireFixed32:
            if (!r.Fixed32(u32)) return false;
            if (f.type == kFloat) {
                float x;
                std::memcpy(&x, &u32, 4);
                v.real = x;
            } else {
                // The bytes FF FF FF FF give -1 for kSFixed32 but 4294967295 for the other integer
                // types.
                v.integer = f.type == kSFixed32 ? std::int64_t(std::int32_t(u32)) : std::int64_t(u32);
            }
            return true;
        case kWireFixed64:
            if (!r.Fixed64(u)) return false;
            if (f.type == kDouble) std::memcpy(&v.real, &u, 8);
            else v.integer = std::int64_t(u);
            return true;
        default: return false;
    }
}

namespace {
bool ReadFieldValues(WireReader& r, int wireType, const Field& f, std::vector<WireValue>& out) {
    return ForEachFieldValue(r, wireType, f, [&](const WireValue& v) { out.push_back(v); });
}
}  // namespace

std::unique_ptr<Reader> Reader::Create(const Env& env, const Message* type, const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<Reader> reader(new Reader(env, type));
    reader->bytes_.assign(reinterpret_cast<const char*>(data), size);
    reader->values_.resize(type->fields.size());
    // Reads from the copy, not from data, because string and message values keep pointers into
    // these bytes for the reader's lifetime.
    WireReader r(reinterpret_cast<const std::uint8_t*>(reader->bytes_.data()), size);
    while (!r.AtEnd()) {
        std::uint32_t number;
        int wt;
        if (!r.Key(number, wt)) return nullptr;
        const Field* f = type->FindNumber(number);
        if (!f) {
            if (!r.Skip(wt, number)) return nullptr;
            continue;
        }
        auto& values = reader->values_[std::size_t(f - type->fields.data())];
        if (!f->Repeated()) values.clear();  // the last value wins
        if (!ReadFieldValues(r, wt, *f, values)) return nullptr;
        // One key can deliver several packed values, so only the last is kept.
        if (!f->Repeated() && values.size() > 1) values.erase(values.begin(), values.end() - 1);
    }
    return reader;
}

// The index comes from pointer distance, so f must be an element of this type's own fields vector,
// not a copy.
const std::vector<WireValue>& Reader::Values(const Field& f) const { return values_[std::size_t(&f - type_->fields.data())]; }

Reader* Reader::Sub(const Field& f, std::size_t index) {
    const Message* sub = env_.FindMessage(f.typeName);
    if (!sub) return nullptr;
    const auto& values = Values(f);
    std::unique_ptr<Reader> child;
    // Each call parses again and adds another child, which lives until this reader is destroyed.
    if (index < values.size()) child = Create(env_, sub, values[index].data, values[index].size);
    else child = Create(env_, sub, nullptr, 0);
    if (!child) return nullptr;
    children_.push_back(std::move(child));
    return children_.back().get();
}

}  // namespace Pbc
