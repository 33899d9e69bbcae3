#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Pbc {

// FieldDescriptorProto.Type
enum DescriptorType {
    kDouble = 1, kFloat = 2, kInt64 = 3, kUInt64 = 4, kInt32 = 5, kFixed64 = 6, kFixed32 = 7, kBool = 8,
    kString = 9, kGroup = 10, kMessage = 11, kBytesType = 12, kUInt32 = 13, kEnum = 14, kSFixed32 = 15,
    kSFixed64 = 16, kSInt32 = 17, kSInt64 = 18,
};

// The type codes scripts see (+kRepeatedCode for a repeated field).
enum TypeCode {
    kCodeInt32 = 1, kCodeReal = 2, kCodeBool = 3, kCodeEnum = 4, kCodeString = 5, kCodeMessage = 6,
    kCodeFixed64 = 7, kCodeFixed32 = 8, kCodeBytes = 9, kCodeInt64 = 10, kCodeUInt = 11, kRepeatedCode = 128,
};

struct EnumType {
    std::string name;
    std::vector<std::pair<std::string, std::int32_t>> values;  // declaration order

    const std::string* NameOf(std::int32_t id) const;
    bool IdOf(std::string_view name, std::int32_t& id) const;
};

struct Field {
    std::string name;
    std::uint32_t number = 0;
    int label = 1;  // 1 optional, 2 required, 3 repeated
    int type = 0;   // DescriptorType
    std::string typeName;  // message or enum type, without the leading dot
    bool packed = false;   // [packed=true], or a proto3 repeated scalar without [packed=false]
    bool packedSet = false;
    bool inOneof = false;  // a oneof member (proto3 optional too): its zero is sent
    bool proto3 = false;
    bool hasDefault = false;
    std::string defaultText;

    bool Repeated() const { return label == 3; }
    int Code() const;
    int WireType() const;  // the unpacked wire type
    bool Packable() const;
    // A proto3 scalar without presence: its zero value is not sent.
    bool ImplicitPresence() const { return proto3 && !Repeated() && !inOneof && type != 11; }
};

struct Message {
    std::string name;
    std::vector<Field> fields;  // ascending field numbers

    const Field* Find(std::string_view name) const;
    const Field* FindNumber(std::uint32_t number) const;
};

// The types of the registered descriptor sets. Types keep their addresses for the
// environment's life; a type or file that comes again keeps its first definition.
class Env {
public:
    Env();
    // Registers a FileDescriptorSet; false with LastError() set when it is refused whole.
    bool Register(const std::uint8_t* data, std::size_t size);
    const std::string& LastError() const { return lastError_; }
    // Decoding reports its failures here too, for scripts that ask after a false result.
    void SetLastError(std::string text) { lastError_ = std::move(text); }

    const Message* FindMessage(std::string_view name) const;
    const EnumType* FindEnum(std::string_view name) const;

private:
    std::map<std::string, std::unique_ptr<Message>, std::less<>> messages_;
    std::map<std::string, std::unique_ptr<EnumType>, std::less<>> enums_;
    std::set<std::string> files_;
    std::string lastError_;
};

}  // namespace Pbc
