#include "log/LogWrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/Debug.h"
#include "engine/platform/Platform.h"
#include "log/LogFile.h"

namespace Quillbase {
namespace fs = std::filesystem;
using VellumEngine::Debug;
using VellumEngine::Platform;

namespace {

std::atomic<LogWrite::Clock> clockOverride{nullptr};
// The descriptor of the file opened last, for CloseForExit.
std::atomic<int> exitDescriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

// Text in this code is UTF-8; a path made straight from std::string would be read in the native
// narrow encoding, which on Windows need not be UTF-8.
fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
    std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::string SystemErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

void ReportFailure(std::string_view message, std::string_view reason) {
    std::string text = "message:";
    text.append(message);
    text += ",reason:";
    text.append(reason);
    Debug::LogError(text);
}

// The parent folder of a path given as text, made absolute, without a trailing "/".
std::string ParentFolder(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    std::error_code ec;
    fs::path absolute = fs::absolute(PathOf(path), ec);
    if (ec) absolute = PathOf(path);
    return Utf8Of(absolute.lexically_normal().parent_path());
}

std::string LastFolderName(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return Utf8Of(PathOf(path).filename());
}

// "12" -> 12; anything but plain decimal digits that fit an int is no number.
bool ParseFileNumber(std::string_view text, int& number) {
    // Ten digits are enough for INT_MAX (2147483647) and cannot overflow the long long sum;
    // ten-digit values above it are turned away after the loop.
    if (text.empty() || text.size() > 10) return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > INT_MAX) return false;
    number = int(value);
    return true;
}

// A log file of this writer's own naming: "log_" yyyyMMdd "_" number ".log".
bool ParseLogFileName(std::string_view name, std::string& day, int& number) {
    if (!name.starts_with("log_") || !name.ends_with(".log")) return false;
    // The prefix and suffix cannot overlap, so the name has at least 8 characters here.
    // "log_yyyyMMdd_12.log" has 19, which leaves the 11 of "yyyyMMdd_12".
    std::string_view middle = name.substr(4, name.size() - 8);
    if (middle.size() < 10 || middle[8] != '_') return false;
    for (char c : middle.substr(0, 8))
        if (c < '0' || c > '9') return false;
    day = std::string(middle.substr(0, 8));
    return ParseFileNumber(middle.substr(9), number);
}

}  // namespace

// ---- clock and formats ----

void LogWrite::SetClock(Clock clock) { clockOverride.store(clock); }

std::chrono::system_clock::time_point LogWrite::Now() {
    Clock clock = clockOverride.load(std::memory_order_relaxed);
    return clock ? clock() : std::chrono::system_clock::now();
}

std::string LogWrite::FormatDay(std::chrono::system_clock::time_point when) {
    std::tm tm = LogFile::LocalTime(std::chrono::system_clock::to_time_t(when));
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &tm);
    return text;
}

std::string LogWrite::FormatTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Lines come in bursts within the same second: the date part is formatted once per
    // second and thread, the milliseconds every time.
    thread_local long long cachedSecond = LLONG_MIN;
    thread_local char cachedText[24];
    auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch()).count();
    // Rounds down before the epoch too, so that millis stays within 0 to 999: -1 gives second (-1
    // - 999) / 1000 = -1 and millis -1 + 1000 = 999, where plain division would give 0 and -1.
    long long second = sinceEpoch >= 0 ? sinceEpoch / 1000 : (sinceEpoch - 999) / 1000;
    int millis = int(sinceEpoch - second * 1000);
    if (second != cachedSecond) {
        std::tm tm = LogFile::LocalTime(std::time_t(second));
        std::strftime(cachedText, sizeof cachedText, "%Y-%m-%d %H:%M:%S", &tm);
        cachedSecond = second;
    }
    std::string text(cachedText);
    text += ':';
    text += char('0' + millis / 100);
    text += char('0' + millis / 10 % 10);
    text += char('0' + millis % 10);
    return text;
}

std::recursive_mutex& LogWrite::locker() {
    static auto* lock = new std::recursive_mutex();  // never destroyed: threads may log at exit
    return *lock;
}

// ---- life cycle ----

LogWrite::LogWrite(LogOutputWay outputWay) {
    outputWay_.store(outputWay);
    folderLimit_ = FolderLimitFromEnvironment();
    fileNo_ = 1;
    curDay_ = FormatDay(Now());
    saveLogDir_ = ChooseLogDir();
    std::lock_guard lock(locker());
    // The search starts from fileNo_ and looks in saveLogDir_ for curDay_, so all three are set
    // before it.
    fileNo_ = getMaxFileNo(curDay_);
    if (outputWay == LogOutputWay::FILE || outputWay == LogOutputWay::ALL) create(curDay_);
}

LogWrite::~LogWrite() { close(); }

// Each result ends in "/", because filePath appends the file name directly.
std::string LogWrite::ChooseLogDir() {
    if (Platform::IsDesktopPlayer()) return ParentFolder(Platform::StreamingAssetsPath()) + "/RunResource/Log/";
    if (Platform::IsEditor()) {
        // The project folder is the one that holds the asset folder (the data path).
        std::string project = LastFolderName(ParentFolder(Platform::DataPath()));
        std::string dir = Platform::PersistentDataPath() + "/" + project + "/RunResource/Log/";
        Debug::Log("SAVE PATH" + dir);
        return dir;
    }
    return Platform::PersistentDataPath() + "/Log/";
}

std::int64_t LogWrite::FolderLimitFromEnvironment() {
    double mib = kDefaultFolderLimitMiB;
    if (const char* text = std::getenv("QUILLBASE_LOG_FOLDER_MB"); text && *text) {
        char* end = nullptr;
        double value = std::strtod(text, &end);
        // The text must be a number to its last character, above 0 and below 1e9: "32MB" keeps the
        // default, "0.5" gives 524288 bytes. The upper bound keeps the byte count near 1e15 at
        // most, well inside 64 bits.
        if (*end == '\0' && value > 0 && value < 1e9) mib = value;
    }
    return std::int64_t(mib * 1024 * 1024);
}

void LogWrite::pruneFolder(const std::string& keep) {
    struct LogFile {
        std::string day;
        int number;
        fs::path path;
        std::int64_t size;
    };
    std::vector<LogFile> others;
    std::int64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(PathOf(saveLogDir_), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        LogFile file{{}, 0, it->path(), 0};
        if (!ParseLogFileName(Utf8Of(it->path().filename()), file.day, file.number)) continue;
        if (Utf8Of(it->path()) == keep) continue;
        file.size = std::int64_t(it->file_size(fileError));
        total += file.size;
        others.push_back(std::move(file));
    }
    // Oldest first: earlier days, then lower numbers within a day.
    std::sort(others.begin(), others.end(), [](const LogFile& a, const LogFile& b) {
        // Days are eight digits, so text order is date order; the number is compared as an int,
        // because as text "10" would come before "9".
        return a.day != b.day ? a.day < b.day : a.number < b.number;
    });
    // Sets aside space for one full file: the default of 67108864 bytes less 5242880 leaves
    // 61865984 for the others. A limit below 5 MiB makes this negative, so the loop does not stop
    // early and tries to remove all the others.
    const std::int64_t room = folderLimit_ - fileMaxSize;
    for (const LogFile& file : others) {
        if (total <= room) break;
        std::error_code removeError;
        // A file that could not be removed still counts, so the loop goes on to the next newer
        // one.
        if (fs::remove(file.path, removeError)) total -= file.size;
    }
}

std::string LogWrite::filePath(const std::string& date, int number) const {
    return saveLogDir_ + "log_" + date + "_" + std::to_string(number) + ".log";
}

// Raises fileNo_ to the highest number found for the date and returns it. It does not lower
// fileNo_, so the caller sets the starting point.
int LogWrite::getMaxFileNo(const std::string& date) {
    std::error_code ec;
    if (!fs::is_directory(PathOf(saveLogDir_), ec)) return 1;
    for (fs::directory_iterator it(PathOf(saveLogDir_), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        std::string name = Utf8Of(it->path().filename());
        size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        std::string_view stem = std::string_view(name).substr(0, dot);
        std::vector<std::string_view> parts;
        for (size_t start = 0;;) {
            size_t cut = stem.find('_', start);
            parts.push_back(stem.substr(start, cut == std::string_view::npos ? cut : cut - start));
            if (cut == std::string_view::npos) break;
            start = cut + 1;
        }
        int number = 0;
        // The stem must split into exactly three parts with the date in the middle:
        // "log_yyyyMMdd_7" gives "log", the date and "7".
        if (parts.size() == 3 && parts[1] == date && ParseFileNumber(parts[2], number) && number > fileNo_)
            fileNo_ = number;
    }
    return fileNo_;
}

// Opens the file that curDay_ and fileNo_ name. Call it with the lock held and no file open, since
// it overwrites fileStream_ without closing it. On failure it reports and returns with fileStream_
// still at -1.
void LogWrite::create(const std::string& date) {
    std::error_code ec;
    fs::create_directories(PathOf(saveLogDir_), ec);
    if (ec) {
        ReportFailure(ec.message(), "LogWrite.create: making the log folder " + saveLogDir_);
        return;
    }
    if (!fs::is_directory(PathOf(saveLogDir_), ec)) {
        ReportFailure(SystemErrorText(ENOTDIR), "LogWrite.create: making the log folder " + saveLogDir_);
        return;
    }
    std::string today = FormatDay(Now());
    if (today != date) {
        // The day has changed since date was taken, so numbering starts again at 1. If that file
        // exists it is appended to, and if it is already full the next write rotates.
        fileNo_ = 1;
        curDay_ = today;
    }
    std::string path = filePath(curDay_, fileNo_);
    pruneFolder(path);
    int error = 0;
    int fd = LogFile::OpenForAppend(path, error);
    if (fd < 0) {
        ReportFailure(SystemErrorText(error), "LogWrite.create: opening " + path);
        return;
    }
    fileStream_ = fd;
    exitDescriptor.store(fd);
    // A continued file already has content, and both the rotation check and TruncateTo work from
    // this length.
    fileLength_ = LogFile::LengthOf(fd);
    filePath_ = std::move(path);
}

void LogWrite::close() {
    std::lock_guard lock(locker());
    closeLocked();
}

void LogWrite::closeLocked() {
    if (fileStream_ < 0) return;
    int expected = fileStream_;
    // Clears the exit copy only if it still holds this descriptor; another writer may have stored
    // its own since.
    exitDescriptor.compare_exchange_strong(expected, -1);
    LogFile::Close(fileStream_);
    fileStream_ = -1;
    fileLength_ = 0;
    filePath_.clear();
}

void LogWrite::CloseForExit() {
    // Every line went out in a write call of its own, so the system holds all of it: the
    // close is all that is left (a sync to the disk could keep a loaded machine waiting).
    int fd = exitDescriptor.exchange(-1);
    if (fd >= 0) LogFile::Close(fd);
}

// ---- lines ----

void LogWrite::write(std::string_view name, std::string_view level, std::string_view log) {
    if (log.empty()) return;

    std::string line;
    // The 32 covers the fixed parts: 7 characters of brackets and space, 23 of time, and up to 2
    // of line end.
    line.reserve(level.size() + name.size() + log.size() + 32);
    line += '[';
    line.append(level);
    line += "][";
    line += FormatTime(Now());
    line += "][";
    line.append(name);
    line += "] ";
    line.append(log);

    LogOutputWay way = outputWay();
    // The echo comes before the lock: an error echo re-enters through the game log's
    // report hook on this thread, and that nested line takes the lock for itself.
    if (way == LogOutputWay::CONSLE || way == LogOutputWay::ALL) {
        if (level == "ERROR" || level == "EXCEPT") Debug::LogError(line);
        else if (level == "WARNING") Debug::LogWarning(line);
        else Debug::Log(line);
    }
    if (way != LogOutputWay::FILE && way != LogOutputWay::ALL) return;

    int error = 0;
    bool startedDropping = false, stoppedDropping = false;
    {
        std::lock_guard lock(locker());
        if (fileStream_ < 0) return;
        // Checked before the line is added, so the last line may pass the limit: at 5242879 bytes
        // a 100-byte line still goes in, and the one after it opens the next number.
        if (fileLength_ >= fileMaxSize) {
            // Closing comes before create: if create reports a failure and the report re-enters
            // write on this thread, the nested call finds no open file and returns.
            closeLocked();
            if (fileNo_ < INT_MAX) ++fileNo_;
            create(curDay_);
            if (fileStream_ < 0) return;
        }
        // Added only after the echo, so the console text carries no line end.
        line.append(LogFile::LineEnd());
        std::int64_t written = LogFile::WriteAll(fileStream_, line.data(), line.size(), error);
        if (written == std::int64_t(line.size())) {
            fileLength_ += written;
            stoppedDropping = std::exchange(droppingLines_, false);
        } else {
            // Part of the line went out. Cutting back to fileLength_ removes the fragment, which
            // the next line would otherwise be joined to.
            if (written > 0) LogFile::TruncateTo(fileStream_, fileLength_);
            // exchange returns the state before this line, so the flag is set only at a change: of
            // three failures in a row, just the first warns.
            startedDropping = !std::exchange(droppingLines_, true);
        }
    }
    // Told once per stretch of failures, after the lock: a warning is not logged again.
    if (startedDropping) Debug::LogWarning(std::string(kDroppingLines) + SystemErrorText(error));
    if (stoppedDropping) Debug::Log(kWritingAgain);
}

// ---- state ----

int LogWrite::fileNo() const {
    std::lock_guard lock(locker());
    return fileNo_;
}

std::string LogWrite::curDay() const {
    std::lock_guard lock(locker());
    return curDay_;
}

bool LogWrite::isFileOpen() const {
    std::lock_guard lock(locker());
    return fileStream_ >= 0;
}

std::string LogWrite::currentFilePath() const {
    std::lock_guard lock(locker());
    return filePath_;
}

}  // namespace Quillbase
