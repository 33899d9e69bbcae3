/*
 * Implements the log's file primitives on the descriptors of the Windows C runtime, handing errors
 * back as errno values.
 */
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "log/LogFile.h"

namespace Quillbase {

std::string_view LogFile::LineEnd() { return "\r\n"; }

std::tm LogFile::LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

int LogFile::OpenForAppend(const std::string& path, int& error) {
    // The path arrives as UTF-8; going through u8string makes the wide name from that and not from
    // the ANSI code page.
    std::filesystem::path native(std::u8string(path.begin(), path.end()));
    int fd = -1;
    // _O_BINARY keeps the runtime from writing "\r\n" as "\r\r\n", which would also make the file
    // longer than the count WriteAll returns.
    error = _wsopen_s(&fd, native.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                      _S_IREAD | _S_IWRITE);
    return error == 0 ? fd : -1;
}

std::int64_t LogFile::LengthOf(int fd) {
    struct _stat64 st {};
    return _fstat64(fd, &st) == 0 ? std::int64_t(st.st_size) : 0;
}

std::int64_t LogFile::WriteAll(int fd, const char* data, std::size_t size, int& error) {
    std::size_t done = 0;
    error = 0;
    while (done < size) {
        int n = _write(fd, data + done, unsigned(size - done));
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += std::size_t(n);
    }
    return std::int64_t(done);
}

void LogFile::TruncateTo(int fd, std::int64_t length) { _chsize_s(fd, length); }

void LogFile::Close(int fd) { _close(fd); }

}  // namespace Quillbase
