/*
 * Gives each log test a controlled world: SetUp saves the platform's paths and identity, replaces
 * them with temporary ones and records console messages, and TearDown puts everything back. A test
 * then moves the clock or content root, builds a writer, and reads back the recorded messages or
 * the files. The clock value is shared by the whole process, while the messages belong to the
 * fixture and are guarded by its mutex.
 */
#include "LogFixture.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <regex>

#include "log/GameLog.h"
#include "log/LogWrite.h"

namespace QuillTest {
using VellumEngine::Console;
using VellumEngine::LogType;
using VellumEngine::Platform;

namespace {
// Lives outside the fixture because FixedNow is static and has no object to read from. It is
// atomic so that a thread which logs can read it while the test moves the time.
std::atomic<std::chrono::system_clock::rep> fixedTicks{0};
}

std::chrono::system_clock::time_point LogFixture::FixedNow() {
    return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(fixedTicks.load()));
}

void LogFixture::SetLocalTime(int year, int month, int day, int hour, int minute, int second, int millis) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies on that date. A fixed
    // 0 could shift summer times by an hour.
    tm.tm_isdst = -1;
    auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(millis);
    fixedTicks.store(when.time_since_epoch().count());
    Quillbase::LogWrite::SetClock(&LogFixture::FixedNow);
}

void LogFixture::SetUp() {
    identity_ = Platform::Identity();
    persistent_ = Platform::PersistentDataPath();
    // SetUp leaves the data path alone, but it is saved too because a test may change it.
    data_ = Platform::DataPath();
    streaming_ = Platform::StreamingAssetsPath();
    Platform::SetIdentity(VellumEngine::RuntimePlatform::WindowsPlayer);
    Platform::SetPersistentDataPath(temp_ / "persistent");
    UseContentRoot(temp_ / "game");

    sinkWasEnabled_ = Console::DefaultSinkEnabled();
    Console::SetDefaultSinkEnabled(false);
    recorder_ = Console::AddThreadedHandler([this](const std::string& text, const std::string& trace, LogType type) {
        std::lock_guard lock(mutex_);
        messages_.push_back({text, trace, type});
    });
}

void LogFixture::TearDown() {
    // Destroyed first, while the recorder, fixed clock and temporary paths are still in place for
    // whatever it does on the way out.
    Quillbase::GameLog::DestroyInstance();
    Console::RemoveHandler(recorder_);
    Console::SetDefaultSinkEnabled(sinkWasEnabled_);
    Quillbase::LogWrite::SetClock(nullptr);
    Platform::SetIdentity(identity_);
    Platform::SetPersistentDataPath(persistent_);
    Platform::SetDataPath(data_);
    Platform::SetStreamingAssetsPath(streaming_);
}

void LogFixture::UseContentRoot(const std::string& root) {
    contentRoot_ = root;
    Platform::SetStreamingAssetsPath(root + "/ShippedContent");
}

std::vector<LogFixture::Message> LogFixture::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<LogFixture::Message> LogFixture::messagesOfType(LogType type) const {
    std::vector<Message> found;
    // Filters a copy and takes no lock here: messages() locks the same non-recursive mutex.
    for (const auto& m : messages())
        if (m.type == type) found.push_back(m);
    return found;
}

void LogFixture::clearMessages() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

std::string LogFixture::WithoutTimes(const std::string& content) {
    static const std::regex time(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\])");
    return std::regex_replace(content, time, "[T]");
}

std::vector<std::string> LogFixture::FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace QuillTest
