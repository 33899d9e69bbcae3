#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Sproto {

enum class FieldType { Integer, Boolean, String, Double, Struct };

struct Type;

struct Field {
    std::string name;
    int tag = 0;
    FieldType type = FieldType::Integer;
    bool array = false;
    bool binary = false;       // a string field that holds raw bytes
    int decimals = 0;          // integer(n): stored as round(v * 10^n)
    double scale = 1;          // 10^decimals
    const Type* st = nullptr;  // element type of a struct field
    int key = -1;              // *T(key): index into st->fields of the key field
    bool map = false;          // *T(): st's first field is the key, its second the value
};

struct Type {
    std::string name;
    std::vector<Field> fields;  // ascending tags
    std::size_t maxWords = 0;   // field words an encoding may need, skips included

    const Field* FindTag(std::int64_t tag) const;
};

struct Protocol {
    std::string name;
    int tag = 0;
    const Type* request = nullptr;
    const Type* response = nullptr;
    bool confirm = false;  // "response nil": an answer without content is expected
};

// A compiled schema, read from its binary form (itself an encoded struct
// group{type 0:*type protocol 1:*protocol}). Types keep their addresses for the schema's life.
class Schema {
public:
    // Nothing when the bytes are not a well-formed schema.
    static std::unique_ptr<Schema> Parse(const std::uint8_t* data, std::size_t size);

    const Type* FindType(std::string_view name) const;
    const Protocol* FindProtocol(std::string_view name) const;
    const Protocol* FindProtocol(std::int64_t tag) const;
    std::string Dump() const;

    const std::vector<Type>& Types() const { return types_; }
    const std::vector<Protocol>& Protocols() const { return protocols_; }

    bool shared = false;  // kept in a process-wide slot: never freed by its VMs

private:
    bool ParseType(const std::uint8_t* data, std::size_t size, Type& type);
    bool ParseField(const std::uint8_t* data, std::size_t size, Field& field);
    bool ParseProtocol(const std::uint8_t* data, std::size_t size, Protocol& protocol);
    bool Resolve();

    struct RawField {
        std::int64_t buildin = -1, type = -1, key = -1;
    };
    std::vector<Type> types_;
    std::vector<std::vector<RawField>> rawFields_;
    std::vector<Protocol> protocols_;
    std::vector<std::int64_t> rawProtocolTypes_;  // request, response per protocol
};

}  // namespace Sproto
