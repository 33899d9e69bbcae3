/*
 * Turns the binary form of a schema into linked Type, Field and Protocol records and answers
 * lookups on them. Parse walks the outer group and hands its elements to ParseType, ParseField and
 * ParseProtocol, which fill in names and tags but park type indices and similar numbers in
 * rawFields_ and rawProtocolTypes_. Resolve runs once the whole group is read, because a field may
 * refer to a type that comes later; it replaces the parked indices with pointers. A failure at any
 * step makes Parse return null, so callers never see a half-linked schema.
 */
#include "SprotoSchema.h"

#include <algorithm>
#include <cmath>

#include "SprotoWire.h"

namespace Sproto {
namespace {

// Calls fn(data, size) for each element of an array of structs (u32 length + bytes each).
template <class Fn>
bool ForEachElement(const StructReader::Item& item, Fn&& fn) {
    // An inline number cannot hold elements, so it fails the parse; an empty array is a data part
    // of size 0 and passes without a call to fn.
    if (!item.inData) return false;
    std::size_t offset = 0;
    while (offset < item.size) {
        if (item.size - offset < 4) return false;
        const std::uint32_t len = ReadU32(item.data + offset);
        // offset never exceeds item.size, so subtracting cannot wrap, while adding len to offset
        // might. With size 10 and offset 0, len 6 is accepted and ends the loop, and len 7 is
        // refused.
        if (item.size - offset - 4 < len) return false;
        if (!fn(item.data + offset + 4, std::size_t(len))) return false;
        offset += 4 + std::size_t(len);
    }
    return true;
}

bool StringOf(const StructReader::Item& item, std::string& out) {
    if (!item.inData) return false;
    out.assign(reinterpret_cast<const char*>(item.data), item.size);
    return true;
}

// The largest tag that survives the cast to the int members of Field and Protocol.
constexpr std::int64_t kMaxTag = 0x7fffffff;

}  // namespace

// The binary search relies on the ascending tags that Resolve enforces. The parameter stays 64
// bits wide, so a huge tag finds nothing instead of being cut down to a valid one.
const Field* Type::FindTag(std::int64_t tag) const {
    auto it = std::lower_bound(fields.begin(), fields.end(), tag, [](const Field& f, std::int64_t t) { return f.tag < t; });
    return it != fields.end() && it->tag == tag ? &*it : nullptr;
}

std::unique_ptr<Schema> Schema::Parse(const std::uint8_t* data, std::size_t size) {
    auto schema = std::make_unique<Schema>();
    StructReader group;
    if (!group.Open(data, size)) return nullptr;
    StructReader::Item item;
    int r;
    while ((r = group.Next(item)) > 0) {
        if (item.tag == 0) {
            if (!ForEachElement(item, [&](const std::uint8_t* p, std::size_t n) {
                    // types_ and rawFields_ grow together because Resolve pairs them by index.
                    // Growth can move the Type objects, so no pointer to one may be kept before
                    // the loop has ended.
                    schema->types_.emplace_back();
                    schema->rawFields_.emplace_back();
                    return schema->ParseType(p, n, schema->types_.back());
                }))
                return nullptr;
        } else if (item.tag == 1) {
            if (!ForEachElement(item, [&](const std::uint8_t* p, std::size_t n) {
                    schema->protocols_.emplace_back();
                    return schema->ParseProtocol(p, n, schema->protocols_.back());
                }))
                return nullptr;
        }
    }
    if (r < 0 || !schema->Resolve()) return nullptr;
    schema->rawFields_.clear();
    schema->rawProtocolTypes_.clear();
    return schema;
}

// Expects the caller to have appended this type's row to rawFields_. A type without fields is
// accepted, one without a name is not.
bool Schema::ParseType(const std::uint8_t* data, std::size_t size, Type& type) {
    StructReader reader;
    if (!reader.Open(data, size)) return false;
    StructReader::Item item;
    int r;
    bool named = false;
    while ((r = reader.Next(item)) > 0) {
        if (item.tag == 0) {
            if (!StringOf(item, type.name)) return false;
            named = true;
        } else if (item.tag == 1) {
            if (!ForEachElement(item, [&](const std::uint8_t* p, std::size_t n) {
                    // The field and its raw record are appended as a pair; ParseField finds the
                    // raw one through rawFields_.back().back().
                    type.fields.emplace_back();
                    rawFields_.back().emplace_back();
                    return ParseField(p, n, type.fields.back());
                }))
                return false;
        }
    }
    return r == 0 && named;
}

bool Schema::ParseField(const std::uint8_t* data, std::size_t size, Field& field) {
    StructReader reader;
    if (!reader.Open(data, size)) return false;
    RawField& raw = rawFields_.back().back();
    StructReader::Item item;
    int r;
    // A missing tag stays -1 and is refused by the same range test as a negative one.
    std::int64_t tag = -1;
    bool named = false;
    while ((r = reader.Next(item)) > 0) {
        std::int64_t v = 0;
        switch (item.tag) {
            case 0:
                if (!StringOf(item, field.name)) return false;
                named = true;
                break;
            case 1: if (!StructReader::IntegerOf(item, raw.buildin)) return false; break;
            case 2: if (!StructReader::IntegerOf(item, raw.type)) return false; break;
            case 3: if (!StructReader::IntegerOf(item, tag)) return false; break;
            case 4:
                if (!StructReader::IntegerOf(item, v)) return false;
                field.array = v != 0;
                break;
            case 5: if (!StructReader::IntegerOf(item, raw.key)) return false; break;
            case 6:
                if (!StructReader::IntegerOf(item, v)) return false;
                field.map = v != 0;
                break;
            // Unknown attributes are skipped, so a schema that carries extra ones still loads.
            default: break;
        }
    }
    if (r < 0 || !named || tag < 0 || tag > kMaxTag) return false;
    field.tag = int(tag);
    return true;
}

bool Schema::ParseProtocol(const std::uint8_t* data, std::size_t size, Protocol& protocol) {
    StructReader reader;
    if (!reader.Open(data, size)) return false;
    // For request and response, -1 means that no type was given; Resolve then leaves the pointer
    // null.
    std::int64_t request = -1, response = -1, tag = -1, confirm = 0;
    bool named = false;
    StructReader::Item item;
    int r;
    while ((r = reader.Next(item)) > 0) {
        switch (item.tag) {
            case 0:
                if (!StringOf(item, protocol.name)) return false;
                named = true;
                break;
            case 1: if (!StructReader::IntegerOf(item, tag)) return false; break;
            case 2: if (!StructReader::IntegerOf(item, request)) return false; break;
            case 3: if (!StructReader::IntegerOf(item, response)) return false; break;
            case 4: if (!StructReader::IntegerOf(item, confirm)) return false; break;
            default: break;
        }
    }
    if (r < 0 || !named || tag < 0 || tag > kMaxTag) return false;
    protocol.tag = int(tag);
    protocol.confirm = confirm != 0;
    // Exactly two entries per protocol, request first: Resolve finds those of protocol i at 2 * i
    // and 2 * i + 1.
    rawProtocolTypes_.push_back(request);
    rawProtocolTypes_.push_back(response);
    return true;
}

// Links and validates everything parsed. types_ must not change size from here on, since the
// pointers stored in fields and protocols point into it.
bool Schema::Resolve() {
    const auto typeAt = [&](std::int64_t index) -> const Type* {
        return index >= 0 && index < std::int64_t(types_.size()) ? &types_[std::size_t(index)] : nullptr;
    };
    for (std::size_t t = 0; t < types_.size(); ++t) {
        Type& type = types_[t];
        std::int64_t lastTag = -1;
        type.maxWords = 0;
        for (std::size_t i = 0; i < type.fields.size(); ++i) {
            Field& f = type.fields[i];
            const RawField& raw = rawFields_[t][i];
            if (f.tag <= lastTag) return false;  // tags ascend without repeats
            const std::int64_t gap = f.tag - lastTag - 1;
            // One word for the field itself plus the skip words before it, each covering up to
            // 32768 tags. Tag 5 after tag 0 leaves a gap of 4 and adds 1 + 1 words; adjacent tags
            // have gap 0 and add just 1.
            type.maxWords += 1 + std::size_t((gap + 32767) / 32768);
            lastTag = f.tag;
            switch (raw.buildin) {
                case 0:
                    f.type = FieldType::Integer;
                    // For integers the raw type number is a count of decimals: 2 gives scale 100,
                    // while 0 or an absent value keeps a plain integer.
                    if (raw.type > 0) {
                        if (raw.type > 18) return false;  // 10^n must stay exact in a double
                        f.decimals = int(raw.type);
                        f.scale = std::pow(10.0, f.decimals);
                    }
                    break;
                case 1: f.type = FieldType::Boolean; break;
                case 2:
                    f.type = FieldType::String;
                    f.binary = raw.type == 1;
                    break;
                case 3: f.type = FieldType::Double; break;
                // Also the case when the attribute is absent, as -1 is its default. The raw type
                // must then be a valid index into types_, so a field with neither number is
                // refused.
                case -1:
                    f.type = FieldType::Struct;
                    if (!(f.st = typeAt(raw.type))) return false;
                    break;
                default: return false;
            }
            // Both keyed forms need an array of structs. When map is set, a key tag is ignored and
            // f.key stays -1.
            if (raw.key >= 0 || f.map) {
                if (!f.array || !f.st) return false;
                if (f.map) {
                    if (f.st->fields.size() < 2) return false;
                } else {
                    const Field* key = nullptr;
                    // A plain scan, not FindTag: the element type may come later in types_, and
                    // its tag order is not yet verified.
                    for (const Field& candidate : f.st->fields)
                        if (candidate.tag == raw.key) key = &candidate;
                    if (!key) return false;
                    // Stores a position, not a tag: key tag 3 in an element with tags 0 and 3
                    // gives index 1.
                    f.key = int(key - f.st->fields.data());
                }
            }
        }
    }
    // Keys must be scalars; checked once every type is resolved.
    for (const Type& type : types_)
        for (const Field& f : type.fields) {
            // Until its own type has been visited, a field still has the default type Integer, so
            // this test inside the loop above could let a struct key through.
            if (f.key >= 0) {
                const Field& k = f.st->fields[std::size_t(f.key)];
                if (k.array || k.type == FieldType::Struct || k.type == FieldType::Double) return false;
            }
            // Maps leave f.key at -1 and need their own test; fields[0] exists because at least
            // two fields were required above.
            if (f.map) {
                const Field& k = f.st->fields[0];
                if (k.array || k.type == FieldType::Struct || k.type == FieldType::Double) return false;
            }
        }
    for (std::size_t i = 0; i < protocols_.size(); ++i) {
        Protocol& p = protocols_[i];
        const std::int64_t request = rawProtocolTypes_[2 * i], response = rawProtocolTypes_[2 * i + 1];
        // A negative index means no type, but an index past the end of types_ fails the whole
        // schema.
        if (request >= 0 && !(p.request = typeAt(request))) return false;
        if (response >= 0 && !(p.response = typeAt(response))) return false;
    }
    return true;
}

// Linear search; if a name occurs twice, the first type wins. The result belongs to the schema and
// must not outlive it.
const Type* Schema::FindType(std::string_view name) const {
    for (const Type& t : types_)
        if (t.name == name) return &t;
    return nullptr;
}

const Protocol* Schema::FindProtocol(std::string_view name) const {
    for (const Protocol& p : protocols_)
        if (p.name == name) return &p;
    return nullptr;
}

const Protocol* Schema::FindProtocol(std::int64_t tag) const {
    for (const Protocol& p : protocols_)
        if (p.tag == tag) return &p;
    return nullptr;
}

std::string Schema::Dump() const {
    // Indexed by FieldType, so the order must follow the enum. Struct fields print the name of
    // their element type instead.
    static const char* const kNames[] = {"integer", "boolean", "string", "double", ""};
    std::string out = "=== " + std::to_string(types_.size()) + " types ===\n";
    for (const Type& t : types_) {
        out += t.name + "\n";
        for (const Field& f : t.fields) {
            // An array field "pos" with tag 3 and two decimals prints as "pos (3) *integer(2)".
            out += "\t" + f.name + " (" + std::to_string(f.tag) + ") " + (f.array ? "*" : "");
            if (f.st) out += f.st->name;
            else out += f.binary ? "binary" : kNames[int(f.type)];
            if (f.decimals) out += "(" + std::to_string(f.decimals) + ")";
            if (f.key >= 0) out += " key[" + f.st->fields[std::size_t(f.key)].name + "]";
            if (f.map) out += " map";
            out += "\n";
        }
    }
    out += "=== " + std::to_string(protocols_.size()) + " protocols ===\n";
    for (const Protocol& p : protocols_) {
        // A response type takes precedence over confirm; "nil" appears only when confirm is set
        // and there is no type.
        out += "\t" + p.name + " (" + std::to_string(p.tag) + ") request:" + (p.request ? p.request->name : "(null)") +
               " response:" + (p.response ? p.response->name : p.confirm ? "nil" : "(null)") + "\n";
    }
    return out;
}

}  // namespace Sproto
