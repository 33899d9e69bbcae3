#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct zip;
struct zip_file;

namespace Quillbase {

// A zip archive opened for reading: its entries in stored order, each readable as a
// stream. Failures throw std::runtime_error with the archive reader's own message.
class ZipArchive {
public:
    // A stream of one entry's decompressed bytes.
    class Entry {
    public:
        ~Entry();
        Entry(Entry&&) noexcept;
        Entry& operator=(Entry&&) = delete;
        // Reads up to size bytes; 0 at the end.
        size_t Read(void* buffer, size_t size);

    private:
        friend class ZipArchive;
        Entry(zip_file* file, std::string name) : file_(file), name_(std::move(name)) {}
        zip_file* file_;
        std::string name_;
    };

    explicit ZipArchive(const std::string& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    std::int64_t size() const;  // number of entries
    std::string Name(std::int64_t index) const;
    Entry Open(std::int64_t index) const;
    // Closes now (also done by the destructor); a closed archive has no entries.
    void Close();

    // Whether an entry name stays inside the folder it is extracted into: not absolute, no
    // drive letter, no ".." segment that climbs above the folder.
    static bool IsSafeEntryName(const std::string& name);

private:
    std::string path_;
    zip* archive_ = nullptr;
};

}  // namespace Quillbase
