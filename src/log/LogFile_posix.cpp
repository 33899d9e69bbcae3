/*
 * Implements the log's file primitives on POSIX descriptors, handing errors back as errno values,
 * with 0 for success.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "log/LogFile.h"

namespace Quillbase {

std::string_view LogFile::LineEnd() { return "\n"; }

std::tm LogFile::LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

int LogFile::OpenForAppend(const std::string& path, int& error) {
    // O_APPEND puts each write at the current end of the file, so after TruncateTo the next line
    // starts at the cut.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    error = fd < 0 ? errno : 0;
    return fd;
}

std::int64_t LogFile::LengthOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : 0;
}

std::int64_t LogFile::WriteAll(int fd, const char* data, std::size_t size, int& error) {
    std::size_t done = 0;
    error = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        // A signal arrived before any byte went out, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A result of 0 sets no errno, so the caller is given ENOSPC as the reason.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += std::size_t(n);
    }
    return std::int64_t(done);
}

void LogFile::TruncateTo(int fd, std::int64_t length) {
    [[maybe_unused]] int ignored = ::ftruncate(fd, off_t(length));  // nothing better to do on a failing disk
}

void LogFile::Close(int fd) { ::close(fd); }

}  // namespace Quillbase
