/*
 * Collects the values of one protobuf message in a list per field and turns them into wire bytes
 * on request. Adding only stores; serialising walks the type's fields in their stored order and
 * writes out the lists. Nested messages are writers of their own, owned by the parent and
 * serialised recursively.
 */
#include "PbcWriter.h"

#include <cmath>
#include <cstring>

#include "PbcWire.h"

namespace Pbc {

Writer::Writer(const Env& env, const Message* type, int depth) : env_(env), type_(type), depth_(depth) {
    entries_.resize(type->fields.size());
}

namespace {
// Pointer subtraction gives the index, so f must be an element of m->fields itself; a copy of the
// Field would give a meaningless index.
std::size_t IndexOf(const Message* m, const Field& f) { return std::size_t(&f - m->fields.data()); }
}  // namespace

// Both number forms are filled because AppendScalar picks one by field type: 3 added to a float
// field is written from real as 3.0.
void Writer::AddInteger(const Field& f, std::int64_t v) {
    Entry e;
    e.integer = v;
    e.real = double(v);
    entries_[IndexOf(type_, f)].push_back(std::move(e));
}

void Writer::AddReal(const Field& f, double v) {
    Entry e;
    e.real = v;
    e.integer = std::int64_t(v);
    entries_[IndexOf(type_, f)].push_back(std::move(e));
}

void Writer::AddBytes(const Field& f, const char* data, std::size_t size) {
    Entry e;
    e.bytes.assign(data, size);
    entries_[IndexOf(type_, f)].push_back(std::move(e));
}

Writer* Writer::AddMessage(const Field& f) {
    const Message* sub = env_.FindMessage(f.typeName);
    if (!sub) return nullptr;
    // children_ owns the writer and the entry only points to it; the unique_ptr keeps its address
    // fixed when the vector grows.
    children_.push_back(std::make_unique<Writer>(env_, sub, depth_ + 1));
    Entry e;
    e.child = children_.back().get();
    entries_[IndexOf(type_, f)].push_back(std::move(e));
    return children_.back().get();
}

const std::string& Writer::Serialize() {
    buffer_.clear();
    SerializeInto(buffer_);
    return buffer_;
}

namespace {
void AppendScalar(std::string& out, const Field& f, std::int64_t integer, double real) {
    switch (f.type) {
        case kDouble: {
            std::uint64_t bits;
            std::memcpy(&bits, &real, 8);
            AppendFixed64(out, bits);
            return;
        }
        case kFloat: {
            const float x = float(real);
            std::uint32_t bits;
            std::memcpy(&bits, &x, 4);
            AppendFixed32(out, bits);
            return;
        }
        case kFixed32: case kSFixed32: AppendFixed32(out, std::uint32_t(integer)); return;
        case kFixed64: case kSFixed64: AppendFixed64(out, std::uint64_t(integer)); return;
        case kSInt32: AppendVarint(out, ZigZag(std::int32_t(integer))); return;
        case kSInt64: AppendVarint(out, ZigZag(integer)); return;
        case kBool: AppendVarint(out, integer != 0); return;
        // Sign-extended to 64 bits, so -1 becomes a ten-byte varint, as protobuf requires for
        // negative int32 and enum values.
        case kInt32: case kEnum: AppendVarint(out, std::uint64_t(std::int64_t(std::int32_t(integer)))); return;
        case kUInt32: AppendVarint(out, std::uint32_t(integer)); return;
        default: AppendVarint(out, std::uint64_t(integer)); return;
    }
}
}  // namespace

void Writer::SerializeInto(std::string& out) const {
    for (std::size_t i = 0; i < type_->fields.size(); ++i) {
        const Field& f = type_->fields[i];
        const auto& entries = entries_[i];
        if (entries.empty()) continue;
        // Packed form: one key, the byte length of all values together, then the values without
        // keys.
        if (f.packed && f.Packable()) {
            std::string body;
            for (const Entry& e : entries) AppendScalar(body, f, e.integer, e.real);
            AppendKey(out, f.number, kWireBytes);
            AppendVarint(out, body.size());
            out += body;
            continue;
        }
        for (const Entry& e : entries) {
            // signbit keeps -0.0, which compares equal to 0 but has a different bit pattern.
            if (f.ImplicitPresence() && e.integer == 0 && e.real == 0 && !std::signbit(e.real) && e.bytes.empty() && !e.child)
                continue;
            AppendKey(out, f.number, f.WireType());
            if (f.WireType() != kWireBytes) {
                AppendScalar(out, f, e.integer, e.real);
            } else if (e.child) {
                // The length goes before the content, so the child is built in a separate string
                // first.
                std::string body;
                e.child->SerializeInto(body);
                AppendVarint(out, body.size());
                out += body;
            } else {
                AppendVarint(out, e.bytes.size());
                out += e.bytes;
            }
        }
    }
}

}  // namespace Pbc
