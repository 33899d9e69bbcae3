#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PbcEnv.h"

namespace Pbc {

// Collects field values of one message and serialises them in field-number order.
class Writer {
public:
    Writer(const Env& env, const Message* type, int depth);

    const Env& env() const { return env_; }
    const Message* type() const { return type_; }
    int depth() const { return depth_; }

    void AddInteger(const Field& f, std::int64_t v);
    void AddReal(const Field& f, double v);
    void AddBytes(const Field& f, const char* data, std::size_t size);
    Writer* AddMessage(const Field& f);  // null when f's type is unknown

    // The serialised message; stays valid until the next call or the writer's end.
    const std::string& Serialize();

private:
    struct Entry {
        std::int64_t integer = 0;
        double real = 0;
        std::string bytes;
        Writer* child = nullptr;
    };
    void SerializeInto(std::string& out) const;

    const Env& env_;
    const Message* type_;
    int depth_;
    std::vector<std::vector<Entry>> entries_;  // by field index
    std::vector<std::unique_ptr<Writer>> children_;
    std::string buffer_;
};

}  // namespace Pbc
