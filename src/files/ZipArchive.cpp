/*
 * Wraps libzip handles in objects that close them and turns its error results into exceptions. A
 * ZipArchive owns the archive handle, and each Entry from Open owns a stream that reads through
 * that archive, so entries should be finished with before Close. IsSafeEntryName works on the name
 * alone; Open does not call it, so extracting code has to.
 */
#include "files/ZipArchive.h"

#include <zip.h>

#include <stdexcept>
#include <vector>

namespace Quillbase {

ZipArchive::Entry::~Entry() {
    if (file_) zip_fclose(file_);
}

// The source gives up its handle, so only one of the two destructors closes the stream.
ZipArchive::Entry::Entry(Entry&& o) noexcept : file_(o.file_), name_(std::move(o.name_)) { o.file_ = nullptr; }

size_t ZipArchive::Entry::Read(void* buffer, size_t size) {
    zip_int64_t n = zip_fread(file_, buffer, size);
    if (n < 0) throw std::runtime_error("cannot read " + name_ + ": " + zip_file_strerror(file_));
    return size_t(n);
}

ZipArchive::ZipArchive(const std::string& path) : path_(path) {
    int error = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive_) {
        // zip_open leaves only a number, which a temporary error object turns into text. The text
        // is copied into a string before zip_error_fini releases the object.
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw std::runtime_error("cannot open the archive " + path + ": " + why);
    }
}

ZipArchive::~ZipArchive() { Close(); }

// Discarding closes without writing anything back. The null handle makes a second call harmless
// and makes size return 0 and Name throw.
void ZipArchive::Close() {
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
}

std::int64_t ZipArchive::size() const { return archive_ ? zip_get_num_entries(archive_, 0) : 0; }

std::string ZipArchive::Name(std::int64_t index) const {
    const char* name = archive_ ? zip_get_name(archive_, zip_uint64_t(index), ZIP_FL_ENC_GUESS) : nullptr;
    if (!name) throw std::runtime_error("the archive " + path_ + " has no entry " + std::to_string(index));
    return name;
}

ZipArchive::Entry ZipArchive::Open(std::int64_t index) const {
    // Also the guard for this method: a closed archive or an index out of range throws here,
    // before the handle is used.
    std::string name = Name(index);
    zip_file* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (!file) throw std::runtime_error("cannot open " + name + " in " + path_ + ": " + zip_strerror(archive_));
    return Entry(file, name);
}

// Follows the folder depth segment by segment, with both slashes as separators. "a/../b" goes 1,
// 0, 1 and passes; "a/../../b" goes 1, 0, -1 and is refused, even though it ends at depth 0.
bool ZipArchive::IsSafeEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // C:...
    int depth = 0;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace Quillbase
