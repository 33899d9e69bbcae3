/*
 * Turns serialized descriptor sets into message and enum types that can be looked up by full name.
 * Register first parses the whole set into ParsedFile objects, then checks that the dependencies
 * are known, and only then moves the types into the maps, so a refused set adds no type. Parsing
 * of a message puts off its nested types until its own name is known, and sorts its fields, which
 * FindNumber relies on. The constructor registers the built-in descriptor set before any other.
 */
#include "PbcEnv.h"

#include <algorithm>

#include "DescriptorSet.h"
#include "PbcWire.h"

namespace Pbc {
namespace {

// Holds one file's types outside the environment until the whole set has been accepted. Nested
// types are listed flat here, already under their full names.
struct ParsedFile {
    std::string name;
    std::vector<std::string> dependencies;
    std::vector<std::unique_ptr<Message>> messages;
    std::vector<std::unique_ptr<EnumType>> enums;
};

// Builds the full name: "pkg" and "Msg" give "pkg.Msg". An empty scope adds no dot, so a file
// without a package keeps bare names.
std::string Join(const std::string& scope, const std::string& name) { return scope.empty() ? name : scope + "." + name; }

bool ReadString(WireReader& r, std::string& out) {
    const std::uint8_t* p;
    std::size_t n;
    if (!r.Bytes(p, n)) return false;
    out.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

// Reads a length-delimited value and runs fn over a reader of it.
template <class Fn>
bool Nested(WireReader& r, Fn&& fn) {
    // The outer reader has already moved past the value when fn runs, so what fn leaves unread
    // does not disturb the fields that follow.
    const std::uint8_t* p;
    std::size_t n;
    if (!r.Bytes(p, n)) return false;
    WireReader inner(p, n);
    return fn(inner);
}

// Runs onField(number, wireType, reader) for each field; onField consumes or skips.
template <class Fn>
bool ForEachField(WireReader& r, Fn&& onField) {
    // onField must move the reader past the value, or the next key would be read from the middle
    // of it. A false result ends the walk and travels up to Register.
    while (!r.AtEnd()) {
        std::uint32_t number;
        int wt;
        if (!r.Key(number, wt)) return false;
        if (!onField(number, wt)) return false;
    }
    return true;
}

bool ParseEnum(WireReader& r, const std::string& scope, ParsedFile& file) {
    auto e = std::make_unique<EnumType>();
    bool ok = ForEachField(r, [&](std::uint32_t n, int wt) {
        if (n == 1 && wt == kWireBytes) return ReadString(r, e->name);
        if (n == 2 && wt == kWireBytes)
            return Nested(r, [&](WireReader& v) {
                std::string name;
                std::uint64_t number = 0;
                // The pair is stored once the whole entry is read, since name and number may come
                // in either order. A missing number stays 0. A negative number arrives as a 64-bit
                // varint, and the cast to 32 bits gives it back: all ones becomes -1.
                return ForEachField(v, [&](std::uint32_t vn, int vwt) {
                           if (vn == 1 && vwt == kWireBytes) return ReadString(v, name);
                           if (vn == 2 && vwt == kWireVarint) return v.Varint(number);
                           return v.Skip(vwt, vn);
                       }) &&
                       (e->values.emplace_back(name, std::int32_t(number)), true);
            });
        return r.Skip(wt, n);
    });
    if (!ok || e->name.empty()) return false;
    e->name = Join(scope, e->name);
    file.enums.push_back(std::move(e));
    return true;
}

bool ParseField(WireReader& r, Field& f) {
    // Shared scratch for the numeric cases, which store it by comma expressions that end in true.
    // Here a known field with the wrong wire type fails the parse instead of being skipped.
    std::uint64_t v;
    return ForEachField(r, [&](std::uint32_t n, int wt) {
        switch (n) {
            case 1: return wt == kWireBytes && ReadString(r, f.name);
            case 3: return wt == kWireVarint && r.Varint(v) && (f.number = std::uint32_t(v), true);
            case 4: return wt == kWireVarint && r.Varint(v) && (f.label = int(v), true);
            case 5: return wt == kWireVarint && r.Varint(v) && (f.type = int(v), true);
            case 6:
                if (wt != kWireBytes || !ReadString(r, f.typeName)) return false;
                // Type names are kept without the leading dot, because the keys of the
                // environment's maps have none: ".pkg.Msg" is looked up as "pkg.Msg".
                if (!f.typeName.empty() && f.typeName[0] == '.') f.typeName.erase(0, 1);
                return true;
            case 7: return wt == kWireBytes && ReadString(r, f.defaultText) && (f.hasDefault = true);
            case 8:
                if (wt != kWireBytes) return false;
                return Nested(r, [&](WireReader& o) {
                    return ForEachField(o, [&](std::uint32_t on, int owt) {
                        if (on == 2 && owt == kWireVarint) return o.Varint(v) && (f.packed = v != 0, f.packedSet = true);
                        return o.Skip(owt, on);
                    });
                });
            case 9: return wt == kWireVarint && r.Varint(v) && (f.inOneof = true);
            default: return r.Skip(wt, n);
        }
    });
}

bool ParseMessage(WireReader& r, const std::string& scope, ParsedFile& file, bool proto3, int depth) {
    // Bounds the recursion, so that deeply nested input cannot exhaust the stack.
    if (depth > 64) return false;
    auto m = std::make_unique<Message>();
    // Byte ranges of the nested types, pointing into the input. They are parsed after the loop
    // because their names need this message's name, which may come later in the data.
    std::vector<std::pair<const std::uint8_t*, std::size_t>> nested, enums;
    bool ok = ForEachField(r, [&](std::uint32_t n, int wt) {
        const std::uint8_t* p;
        std::size_t size;
        switch (n) {
            case 1: return wt == kWireBytes && ReadString(r, m->name);
            case 2:
                m->fields.emplace_back();
                return wt == kWireBytes && Nested(r, [&](WireReader& f) { return ParseField(f, m->fields.back()); });
            case 3: return wt == kWireBytes && r.Bytes(p, size) && (nested.emplace_back(p, size), true);
            case 4: return wt == kWireBytes && r.Bytes(p, size) && (enums.emplace_back(p, size), true);
            default: return r.Skip(wt, n);
        }
    });
    if (!ok || m->name.empty()) return false;
    m->name = Join(scope, m->name);
    // Runs once every field is complete, since Packable needs both label and type. In proto3 a
    // repeated int32 without a packed option becomes packed here, while a repeated string does
    // not.
    for (Field& f : m->fields) {
        if (f.name.empty() || f.number == 0 || f.type < kDouble || f.type > kSInt64) return false;
        f.proto3 = proto3;
        if (proto3 && !f.packedSet) f.packed = f.Packable();
    }
    // FindNumber searches by halving and needs ascending numbers; declaration order is lost here.
    std::sort(m->fields.begin(), m->fields.end(), [](const Field& a, const Field& b) { return a.number < b.number; });
    for (auto [p, size] : nested) {
        WireReader inner(p, size);
        if (!ParseMessage(inner, m->name, file, proto3, depth + 1)) return false;
    }
    for (auto [p, size] : enums) {
        WireReader inner(p, size);
        if (!ParseEnum(inner, m->name, file)) return false;
    }
    file.messages.push_back(std::move(m));
    return true;
}

bool ParseFile(WireReader& r, ParsedFile& file) {
    std::string package, syntax;
    // Messages and enums wait here until the whole file is read, because their names need the
    // package and their fields need the syntax, which may both follow them.
    std::vector<std::pair<const std::uint8_t*, std::size_t>> messages, enums;
    bool ok = ForEachField(r, [&](std::uint32_t n, int wt) {
        const std::uint8_t* p;
        std::size_t size;
        switch (n) {
            case 1: return wt == kWireBytes && ReadString(r, file.name);
            case 2: return wt == kWireBytes && ReadString(r, package);
            case 3: return wt == kWireBytes && (file.dependencies.emplace_back(), ReadString(r, file.dependencies.back()));
            case 4: return wt == kWireBytes && r.Bytes(p, size) && (messages.emplace_back(p, size), true);
            case 5: return wt == kWireBytes && r.Bytes(p, size) && (enums.emplace_back(p, size), true);
            case 12: return wt == kWireBytes && ReadString(r, syntax);
            default: return r.Skip(wt, n);
        }
    });
    if (!ok) return false;
    for (auto [p, size] : messages) {
        WireReader inner(p, size);
        if (!ParseMessage(inner, package, file, syntax == "proto3", 0)) return false;
    }
    for (auto [p, size] : enums) {
        WireReader inner(p, size);
        if (!ParseEnum(inner, package, file)) return false;
    }
    return true;
}

}  // namespace

const std::string* EnumType::NameOf(std::int32_t id) const {
    // With aliases, the name declared first wins for a shared number.
    for (const auto& [name, value] : values)
        if (value == id) return &name;
    return nullptr;
}

bool EnumType::IdOf(std::string_view name, std::int32_t& id) const {
    for (const auto& [n, value] : values)
        if (n == name) {
            id = value;
            return true;
        }
    return false;
}

int Field::Code() const {
    // The repeated flag is added to the base code: a repeated int32 gives 1 + 128 = 129. Groups
    // have no code and give 0, even when repeated.
    int code = 0;
    switch (type) {
        case kInt32: case kSInt32: code = kCodeInt32; break;
        case kFloat: case kDouble: code = kCodeReal; break;
        case kBool: code = kCodeBool; break;
        case kEnum: code = kCodeEnum; break;
        case kString: code = kCodeString; break;
        case kMessage: code = kCodeMessage; break;
        case kFixed64: case kSFixed64: code = kCodeFixed64; break;
        case kFixed32: case kSFixed32: code = kCodeFixed32; break;
        case kBytesType: code = kCodeBytes; break;
        case kInt64: case kSInt64: code = kCodeInt64; break;
        case kUInt32: case kUInt64: code = kCodeUInt; break;
        default: return 0;
    }
    return Repeated() ? code + kRepeatedCode : code;
}

int Field::WireType() const {
    switch (type) {
        case kDouble: case kFixed64: case kSFixed64: return kWireFixed64;
        case kFloat: case kFixed32: case kSFixed32: return kWireFixed32;
        case kString: case kBytesType: case kMessage: return kWireBytes;
        case kGroup: return kWireStartGroup;
        default: return kWireVarint;
    }
}

bool Field::Packable() const { return Repeated() && (WireType() == kWireVarint || WireType() == kWireFixed32 || WireType() == kWireFixed64); }

const Field* Message::Find(std::string_view n) const {
    for (const Field& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const Field* Message::FindNumber(std::uint32_t number) const {
    // lower_bound stops at the first field whose number is not below the one sought, so equality
    // must still be checked: with fields 1 and 5, asking for 3 lands on 5 and gives null.
    auto it = std::lower_bound(fields.begin(), fields.end(), number, [](const Field& f, std::uint32_t n) { return f.number < n; });
    return it != fields.end() && it->number == number ? &*it : nullptr;
}

Env::Env() { Register(DescriptorSetData(), DescriptorSetSize()); }

bool Env::Register(const std::uint8_t* data, std::size_t size) {
    // Everything is parsed into this local list first; a parse failure at any point leaves the
    // registered types untouched.
    std::vector<ParsedFile> files;
    WireReader r(data, size);
    const bool ok = ForEachField(r, [&](std::uint32_t n, int wt) {
        if (n != 1 || wt != kWireBytes) return r.Skip(wt, n);
        files.emplace_back();
        return Nested(r, [&](WireReader& f) { return ParseFile(f, files.back()); });
    });
    if (!ok) {
        lastError_ = "register open fail";
        return false;
    }
    if (files.empty()) {
        lastError_ = "register empty";
        return false;
    }
    // A dependency must be registered already or stand earlier in the same set. Names are added as
    // the loop goes, so a file listed before the one it imports is refused.
    std::set<std::string> known = files_;
    for (const ParsedFile& f : files) {
        for (const std::string& dep : f.dependencies)
            if (!known.count(dep)) {
                lastError_ = "register dependency error";
                return false;
            }
        known.insert(f.name);
    }
    for (ParsedFile& f : files) {
        // A repeated file name is skipped with all its types, and this is not an error.
        if (!files_.insert(f.name).second) continue;  // registered before
        // When the type name exists already, try_emplace keeps the old entry, so pointers given
        // out earlier remain valid. The newcomer is freed with the local list.
        for (auto& m : f.messages) messages_.try_emplace(m->name, std::move(m));
        for (auto& e : f.enums) enums_.try_emplace(e->name, std::move(e));
    }
    lastError_.clear();
    return true;
}

const Message* Env::FindMessage(std::string_view name) const {
    auto it = messages_.find(name);
    return it == messages_.end() ? nullptr : it->second.get();
}

const EnumType* Env::FindEnum(std::string_view name) const {
    auto it = enums_.find(name);
    return it == enums_.end() ? nullptr : it->second.get();
}

}  // namespace Pbc
