#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace Quillbase {

// The log writer's platform part (LogFile_posix.cpp / _win32.cpp). The log file is written
// through a bare descriptor: each line is one write call, so a failed write (a full disk)
// leaves nothing behind that a later line would carry along. Other readers and writers
// may open the file at the same time.
class LogFile {
public:
    // The platform's line end: "\n", or "\r\n" on Windows.
    static std::string_view LineEnd();
    static std::tm LocalTime(std::time_t t);
    // A descriptor appending to the file (made when missing), or -1 with the error code.
    static int OpenForAppend(const std::string& path, int& error);
    static std::int64_t LengthOf(int fd);
    // Writes as much of the text as the file takes; returns the bytes written and, when
    // short, the reason in error.
    static std::int64_t WriteAll(int fd, const char* data, std::size_t size, int& error);
    // Cuts the file back to length: a line that only partly fit is not left half written.
    static void TruncateTo(int fd, std::int64_t length);
    // Async-signal-safe, for an exit from a signal handler.
    static void Close(int fd);
};

}  // namespace Quillbase
