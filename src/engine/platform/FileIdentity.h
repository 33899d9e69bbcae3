#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace VellumEngine {

// What tells one state of a file on disk from another: the file itself (device and file
// number), its size and its modification time. FileIdentity_posix.cpp / _win32.cpp.
struct FileIdentity {
    std::uint64_t device = 0, file = 0, size = 0;
    std::int64_t mtimeNs = 0;
    bool isFolder = false;

    bool operator==(const FileIdentity&) const = default;

    // The identity of what is at path; nothing, with the system's reason in error, when
    // it cannot be read.
    static std::optional<FileIdentity> Of(const std::string& path, std::string& error);
};

}  // namespace VellumEngine
