#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace Quillbase {

// A file written under a temporary name beside its target and renamed into place once
// complete, so that a process that dies while writing, or a write that fails, never
// leaves a partial file under the target's name. Failures throw std::runtime_error naming
// the target.
class StagedFile {
public:
    explicit StagedFile(std::string target);
    ~StagedFile();  // an uncommitted file is removed
    StagedFile(StagedFile&& o) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;

    void Write(const void* data, size_t size);
    // Closes the file and renames it to the target, replacing what was there.
    void Commit();
    const std::string& target() const { return target_; }

    static std::string TemporaryNameOf(const std::string& target) { return target + ".installing"; }
    static void WriteWhole(const std::string& target, const void* data, size_t size);

private:
    void Discard();
    std::string target_, temporary_;
    std::FILE* file_ = nullptr;
};

}  // namespace Quillbase
