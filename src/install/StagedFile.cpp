/*
 * Keeps two facts that decide the cleanup: an open file_ must be closed, and a non-empty
 * temporary_ names a file still to be removed. Commit, a move and Discard each clear them, so the
 * destructor can call Discard in every state.
 */
#include "install/StagedFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace Quillbase {

namespace {
constexpr size_t kBufferSize = 64 * 1024;  // archive pieces are small; the disk sees large writes

std::runtime_error WriteError(const std::string& target, int error) {
    return std::runtime_error("cannot write " + target + ": " + std::strerror(error));
}
}  // namespace

// target_ is declared before temporary_ and so is initialised first; the temporary name is built
// from it.
StagedFile::StagedFile(std::string target) : target_(std::move(target)), temporary_(TemporaryNameOf(target_)) {
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_) throw WriteError(target_, errno);
    std::setvbuf(file_, nullptr, _IOFBF, kBufferSize);
}

StagedFile::StagedFile(StagedFile&& o) noexcept
    : target_(std::move(o.target_)), temporary_(std::move(o.temporary_)), file_(std::exchange(o.file_, nullptr)) {
    // A moved-from string may keep its text, and the old object's destructor would then delete the
    // file.
    o.temporary_.clear();
}

StagedFile::~StagedFile() { Discard(); }

void StagedFile::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
}

void StagedFile::Write(const void* data, size_t size) {
    if (size && std::fwrite(data, 1, size, file_) != size) {
        // Saved first, because the fclose and remove in Discard can change errno.
        int error = errno;
        Discard();
        throw WriteError(target_, error);
    }
}

void StagedFile::Commit() {
    // The buffer goes to the disk here: a full disk shows at the latest now.
    int error = 0;
    if (std::fflush(file_) != 0) error = errno;
    if (std::fclose(file_) != 0 && !error) error = errno;
    // fclose releases the stream even when it fails, so Discard must not close it again.
    file_ = nullptr;
    if (error) {
        Discard();
        throw WriteError(target_, error);
    }
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) {
        Discard();
        throw std::runtime_error("cannot put " + target_ + " in place: " + ec.message());
    }
    temporary_.clear();
}

void StagedFile::WriteWhole(const std::string& target, const void* data, size_t size) {
    StagedFile file(target);
    file.Write(data, size);
    file.Commit();
}

}  // namespace Quillbase
