#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "log/LogOutputWay.h"

namespace Quillbase {

// Turns one game-log entry into one line and sends it to the engine console, to the
// day's numbered log file, or to both. Files are named log_yyyyMMdd_N.log; a file is
// closed and the next number opened once it holds fileMaxSize bytes. The day is looked
// at only when a file opens, so a run past midnight keeps its file until it is full.
// The folder's log files together stay within a bound: before a file opens, the oldest
// others go until there is room for it to fill. A line the disk does not take is dropped
// (one console warning says so until lines are written again).
class LogWrite {
public:
    static constexpr std::int64_t fileMaxSize = 5242880;
    // The bound of the folder in MiB; QUILLBASE_LOG_FOLDER_MB changes it.
    static constexpr double kDefaultFolderLimitMiB = 64;
    static constexpr const char* kDroppingLines = "log lines are being dropped: ";
    static constexpr const char* kWritingAgain = "log lines are written to the log file again";

    // Chooses the log directory, continues the newest file of the day, and opens it when
    // the output way includes the file. With CONSLE nothing is made or opened, ever.
    explicit LogWrite(LogOutputWay outputWay);
    ~LogWrite();
    LogWrite(const LogWrite&) = delete;
    LogWrite& operator=(const LogWrite&) = delete;

    // One entry: name is the caller label, level the level text, log the text. An empty
    // text writes nothing at all.
    void write(std::string_view name, std::string_view level, std::string_view log);
    // Closes the current file: file output ends there (a rotation needs an open file).
    void close();

    LogOutputWay outputWay() const { return outputWay_.load(std::memory_order_relaxed); }
    // Changing the way never opens a file.
    void setOutputWay(LogOutputWay way) { outputWay_.store(way, std::memory_order_relaxed); }

    const std::string& saveLogDir() const { return saveLogDir_; }
    int fileNo() const;
    std::string curDay() const;
    bool isFileOpen() const;
    // Path of the file lines go to now (empty when none is open).
    std::string currentFilePath() const;

    // For a process that ends at once (a second interrupt): closes the open log file,
    // whose lines the system already holds, without a lock. Async-signal-safe.
    static void CloseForExit();

    // The one lock of all writers, taken for every piece of file work. Re-entrant: a
    // rotation that fails reports through the engine console, whose report hook may
    // come back here on the same thread.
    static std::recursive_mutex& locker();

    // The clock that dates lines and names files; tests move it across midnight.
    using Clock = std::chrono::system_clock::time_point (*)();
    static void SetClock(Clock clock);  // nullptr restores the system clock
    static std::chrono::system_clock::time_point Now();

    // Local date "yyyyMMdd" and local time "yyyy-MM-dd HH:mm:ss:fff" of a moment.
    static std::string FormatDay(std::chrono::system_clock::time_point when);
    static std::string FormatTime(std::chrono::system_clock::time_point when);

private:
    static std::string ChooseLogDir();
    int getMaxFileNo(const std::string& date);
    void create(const std::string& date);
    void closeLocked();
    std::string filePath(const std::string& date, int number) const;
    // Removes the oldest log files but keep until the others leave room for keep to fill.
    void pruneFolder(const std::string& keep);
    static std::int64_t FolderLimitFromEnvironment();

    std::atomic<LogOutputWay> outputWay_{LogOutputWay::CONSLE};
    int fileNo_ = 1;
    std::string curDay_;
    std::string saveLogDir_;
    int fileStream_ = -1;        // descriptor of the open log file
    std::int64_t fileLength_ = 0;  // its length: as found at open plus what was written since
    std::string filePath_;
    std::int64_t folderLimit_ = 0;
    bool droppingLines_ = false;  // the last line did not reach the file
};

}  // namespace Quillbase
