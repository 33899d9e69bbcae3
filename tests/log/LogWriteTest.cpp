#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LogFixture.h"
#include "engine/platform/Platform.h"
#include "log/LogWrite.h"

using namespace Quillbase;
using QuillTest::ReadFile;
using QuillTest::WriteFile;
using VellumEngine::LogType;
using VellumEngine::Platform;
using VellumEngine::RuntimePlatform;
namespace fs = std::filesystem;

namespace {

// The super-user writes into read-only folders through CAP_DAC_OVERRIDE. Capabilities belong
// to a thread, so this thread sets it aside for a while and takes it back afterwards.
class ThreadWithoutPermissionOverride {
public:
    // Reads the thread's capabilities, then clears two of them in a copy. If either system call
    // fails, active_ stays false, the thread keeps what it had and the destructor does nothing.
    ThreadWithoutPermissionOverride() {
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        // Version 3 of the capability interface passes 64 bits as two 32-bit halves, hence the
        // arrays of two.
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Both capabilities have numbers below 32, so their bits are in the first half. Only the
        // effective set is lowered: the permitted set keeps them, which is what allows the
        // destructor to raise them again without privilege.
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        lowered[0].effective &= ~(1u << CAP_DAC_READ_SEARCH);
        active_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~ThreadWithoutPermissionOverride() {
        if (active_) syscall(SYS_capset, &header_, saved_);
    }
    // A copy would restore the capabilities a second time, perhaps in the middle of another
    // object's scope.
    ThreadWithoutPermissionOverride(const ThreadWithoutPermissionOverride&) = delete;
    ThreadWithoutPermissionOverride& operator=(const ThreadWithoutPermissionOverride&) = delete;

private:
    // Process id 0 means the calling thread, so construction and destruction must happen on the
    // same thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

class LogWriteTest : public QuillTest::LogFixture {
protected:
    // Builds the path a writer is expected to use, so day "20240501" and number 2 give
    // log_20240501_2.log under the current content root. It must be called again after
    // UseContentRoot.
    std::string fileOfDay(const std::string& day, int number) const {
        return logDir() + "log_" + day + "_" + std::to_string(number) + ".log";
    }
    // The filler holds no newline, so counting newlines later counts only the lines the writer
    // added.
    static std::string Sized(size_t bytes) { return std::string(bytes, 'o'); }
};

// Pins the complete line, with zero-padded time fields and non-ASCII text, and shows that both
// outputs get the same text, the file with a newline added.
TEST_F(LogWriteTest, LineHasItsPiecesInOrderOnTheConsoleAndInTheFile) {
    SetLocalTime(2024, 5, 1, 9, 8, 7, 6);
    LogWrite writer(LogOutputWay::ALL);
    writer.write("Quillbase.Util-Log(): ", "INFO", "hello 世界");

    const std::string line = "[INFO][2024-05-01 09:08:07:006][Quillbase.Util-Log(): ] hello 世界";
    auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, LogType::Log);
    EXPECT_EQ(shown[0].text, line);
    EXPECT_EQ(writer.saveLogDir(), logDir());
    EXPECT_EQ(ReadFile(fileOfDay("20240501", 1)), line + "\n");  // UTF-8, no byte order mark
}

TEST_F(LogWriteTest, TimeHasTwentyFourHoursAndThreeDigitMilliseconds) {
    struct Case { int hour, minute, second, millis; const char* text; };
    // The cases cover midnight as 00 rather than 24, the last millisecond of a day, and padding:
    // 40 ms must read 040 and hour 13 must not become 01.
    for (const Case& c : {Case{0, 0, 0, 0, "2024-12-31 00:00:00:000"}, Case{23, 59, 59, 999, "2024-12-31 23:59:59:999"},
                          Case{13, 5, 9, 40, "2024-12-31 13:05:09:040"}}) {
        SetLocalTime(2024, 12, 31, c.hour, c.minute, c.second, c.millis);
        EXPECT_EQ(LogWrite::FormatTime(LogWrite::Now()), c.text);
        EXPECT_EQ(LogWrite::FormatDay(LogWrite::Now()), "20241231");
    }
}

// Only the text decides whether a line is written. An empty level is still printed as an empty
// pair of brackets.
TEST_F(LogWriteTest, EmptyTextWritesNothingAnywhereAndEmptyLevelTextWritesBrackets) {
    SetLocalTime(2024, 5, 1, 12, 0, 0, 0);
    LogWrite writer(LogOutputWay::ALL);
    writer.write("L", "ERROR", "");
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(ReadFile(fileOfDay("20240501", 1)), "");

    writer.write("L", "", "x");
    EXPECT_EQ(ReadFile(fileOfDay("20240501", 1)), "[][2024-05-01 12:00:00:000][L] x\n");
}

TEST_F(LogWriteTest, ConsoleSeverityFollowsTheExactLevelText) {
    struct Case { const char* level; LogType shownAs; };
    // Only three exact spellings raise the severity. Other case, as in "error", or a longer word,
    // as in "SYS_ERROR", falls back to a plain log message.
    const Case cases[] = {{"WARNING", LogType::Warning}, {"ERROR", LogType::Error},   {"EXCEPT", LogType::Error},
                          {"DEBUG", LogType::Log},       {"INFO", LogType::Log},      {"SYS_ERROR", LogType::Log},
                          {"SYS_EXCEPT", LogType::Log},  {"error", LogType::Log},     {"Warning", LogType::Log},
                          {"", LogType::Log}};
    LogWrite writer(LogOutputWay::CONSLE);
    for (const Case& c : cases) {
        // Each case must see its own message alone, or the count of one below would fail from the
        // second case on.
        clearMessages();
        writer.write("L", c.level, "text");
        auto shown = messages();
        ASSERT_EQ(shown.size(), 1u) << c.level;
        EXPECT_EQ(shown[0].type, c.shownAs) << c.level;
    }
}

// The size is checked before a line is written, not after, so a file may end beyond the limit by
// its last line. Files 1 and 2 have plenty of room but are passed over, because the highest number
// of the day is the one continued.
TEST_F(LogWriteTest, ContinuesTheNewestFileOfTheDayAndRotatesOnceItIsFull) {
    struct Case {
        const char* name;
        size_t sizeOfThird;
        std::vector<size_t> linesPerFile;  // lines found in files 3 and 4 after two writes
    };
    // With 5242879 bytes in file 3 there is still one byte of room, so "first" goes there whole
    // and "second" finds the file full and opens file 4. With 5242880 bytes both lines go to file
    // 4.
    const Case cases[] = {
        {"room left", 100, {2, 0}},
        // The limit is a file format fact (5 MiB), written out so that a changed constant fails here.
        {"one byte short of the limit", 5242879, {1, 1}},
        {"exactly at the limit", 5242880, {0, 2}},
        {"beyond the limit", 5242890, {0, 2}},
    };
    SetLocalTime(2024, 5, 1, 8, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A root of its own keeps files of one case from being counted in the next.
        UseContentRoot(temp_ / c.name);
        WriteFile(fileOfDay("20240501", 1), "one\n");
        WriteFile(fileOfDay("20240501", 2), "two\n");
        const std::string third = Sized(c.sizeOfThird);
        WriteFile(fileOfDay("20240501", 3), third);

        LogWrite writer(LogOutputWay::FILE);
        EXPECT_EQ(writer.fileNo(), 3);
        writer.write("L", "INFO", "first");
        writer.write("L", "INFO", "second");

        // Skips the filler, leaving just what the writer appended. An exception here would mean
        // that file 3 had been shortened.
        std::string inThird = ReadFile(fileOfDay("20240501", 3)).substr(third.size());
        std::string inFourth = fs::exists(fileOfDay("20240501", 4)) ? ReadFile(fileOfDay("20240501", 4)) : "";
        EXPECT_EQ(size_t(std::count(inThird.begin(), inThird.end(), '\n')), c.linesPerFile[0]);
        EXPECT_EQ(size_t(std::count(inFourth.begin(), inFourth.end(), '\n')), c.linesPerFile[1]);
        // Joining the two files shows that no line was lost, doubled or reordered across the
        // rotation.
        EXPECT_EQ(WithoutTimes(inThird + inFourth), "[INFO][T][L] first\n[INFO][T][L] second\n");
        EXPECT_EQ(ReadFile(fileOfDay("20240501", 1)), "one\n");
        EXPECT_EQ(ReadFile(fileOfDay("20240501", 2)), "two\n");
    }
}

// A name counts when it splits at underscores into exactly three parts, the second is today and
// the third is plain digits up to the extension. A name that does not count leaves the number at
// 1.
TEST_F(LogWriteTest, ScanCountsOnlyPrefixDateNumberNamesAndNeverTouchesOtherFiles) {
    struct Case { const char* name; bool folder; int expectedNo; };
    const Case cases[] = {
        {"log_20240501.log", false, 1},              // two parts
        {"log_20240501_9", false, 1},                // no dot
        {"20240501_9.log", false, 1},                // two parts
        {"log_2024_0501_9.log", false, 1},           // four parts
        {"log_20240430_9.log", false, 1},            // another day
        {"log_20240501_x.log", false, 1},            // not a number
        {"log_20240501_9a.log", false, 1},           // not a number
        {"log_20240501_-9.log", false, 1},           // not a plain number
        {"log_20240501_9.log.bak", false, 1},        // third part "9.log"
        {"log_20240501_99999999999.log", false, 1},  // beyond any file number
        {"log_20240501_9.log", true, 1},             // a folder, not a file
        {"other_20240501_7.txt", false, 7},          // any prefix and extension count
        {"log_20240501_007.log", false, 7},
    };
    SetLocalTime(2024, 5, 1, 8, 0, 0, 0);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseContentRoot(temp_ / ("scan" + std::to_string(index++)));
        const std::string odd = logDir() + c.name;
        if (c.folder) fs::create_directories(odd);
        else WriteFile(odd, "keep me");

        LogWrite writer(LogOutputWay::FILE);
        // The number is parsed, not copied: "007" gives 7. The writer then uses its own name,
        // log_20240501_7.log, so even a file that counted for the number is not the one written
        // to.
        EXPECT_EQ(writer.fileNo(), c.expectedNo);
        writer.write("L", "INFO", "line");
        EXPECT_EQ(writer.currentFilePath(), fileOfDay("20240501", c.expectedNo));
        EXPECT_EQ(WithoutTimes(ReadFile(fileOfDay("20240501", c.expectedNo))), "[INFO][T][L] line\n");
        // For the folder case there is no content to compare.
        if (!c.folder) {
            EXPECT_EQ(ReadFile(odd), "keep me");
        }
    }
}

// A missing log folder is no error for the scan, and scanning does not create it.
TEST_F(LogWriteTest, NoFolderLeavesTheNumberAtOne) {
    LogWrite writer(LogOutputWay::CONSLE);
    EXPECT_EQ(writer.fileNo(), 1);
    EXPECT_FALSE(fs::exists(logDir()));
}

// The output way given to the constructor decides whether a file is opened. Switching later to
// FILE changes the routing but opens nothing, so a line written then reaches neither the console
// nor the disk.
TEST_F(LogWriteTest, ConsoleOnlyMakesNoFolderAndNeverOpensAFileLater) {
    LogWrite writer(LogOutputWay::CONSLE);
    writer.write("L", "INFO", "shown");
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_FALSE(fs::exists(contentRoot() + "/RunResource"));

    clearMessages();
    writer.setOutputWay(LogOutputWay::FILE);
    EXPECT_EQ(writer.outputWay(), LogOutputWay::FILE);
    writer.write("L", "INFO", "nowhere");
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(writer.isFileOpen());
    EXPECT_FALSE(fs::exists(contentRoot() + "/RunResource"));
}

// Players on phones log under the persistent path. The editors add the project's name, which is
// the folder above Assets: ".../MyProject/Assets" gives "MyProject". The editors also announce the
// chosen folder on the console, even though this writer's output goes to the file.
TEST_F(LogWriteTest, LogFolderFollowsThePlatform) {
    struct Case { RuntimePlatform platform; std::string expectedDir; bool announcesPath; };
    Platform::SetDataPath(temp_ / "MyProject/Assets");
    const Case cases[] = {
        {RuntimePlatform::WindowsPlayer, temp_ / "game/RunResource/Log/", false},
        {RuntimePlatform::Android, temp_ / "persistent/Log/", false},
        {RuntimePlatform::IPhonePlayer, temp_ / "persistent/Log/", false},
        {RuntimePlatform::WindowsEditor, temp_ / "persistent/MyProject/RunResource/Log/", true},
        {RuntimePlatform::OSXEditor, temp_ / "persistent/MyProject/RunResource/Log/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedDir);
        Platform::SetIdentity(c.platform);
        // Drops the lines of the previous case, so that what follows is just what the constructor
        // says.
        clearMessages();
        LogWrite writer(LogOutputWay::FILE);
        EXPECT_EQ(writer.saveLogDir(), c.expectedDir);
        auto shown = messages();
        if (c.announcesPath) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, "SAVE PATH" + c.expectedDir);
            EXPECT_EQ(shown[0].type, LogType::Log);
        } else {
            EXPECT_TRUE(shown.empty());
        }
        writer.write("L", "INFO", "here");
        // The expected folder ends in a slash, and parent_path takes that off, so both sides
        // compare without it.
        EXPECT_EQ(fs::path(writer.currentFilePath()).parent_path(), fs::path(c.expectedDir).parent_path());
        EXPECT_TRUE(fs::is_regular_file(writer.currentFilePath()));
        // Some platforms share a folder. Removing it makes the next case create it again instead
        // of finding it ready.
        fs::remove_all(c.expectedDir);
    }
}

// Each case blocks the file in a different way, and the result must be the same: one error from
// the constructor, then lines on the console with no further attempt that reports an error.
TEST_F(LogWriteTest, FolderOrFileThatCannotBeMadeGivesOneErrorThenConsoleOnly) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // The clock is not fixed in this test, so the blocking folder has to carry the day the writer
    // itself will see.
    const std::string today = LogWrite::FormatDay(LogWrite::Now());
    std::vector<Case> cases = {
        {"path through a file",
         [this] {
             WriteFile(temp_ / "blocker", "a file");
             UseContentRoot(temp_ / "blocker");
         }},
        {"folder the system does not let us make",
         [] {
             Platform::SetIdentity(RuntimePlatform::Android);
             // The kernel does not allow new folders under /proc/self, not even for the
             // super-user.
             Platform::SetPersistentDataPath("/proc/self");
         }},
        {"log file name taken by a folder",
         [this, today] {
             UseContentRoot(temp_ / "taken");
             fs::create_directories(logDir() + "log_" + today + "_1.log");
         }},
    };
    // Read and execute without write lets the folder be listed and entered, while creating a file
    // in it fails.
    cases.push_back({"read-only folder", [this] {
                         UseContentRoot(temp_ / "readonly");
                         fs::create_directories(logDir());
                         fs::permissions(logDir(), fs::perms::owner_read | fs::perms::owner_exec);
                     }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadWithoutPermissionOverride asOrdinaryUser;  // so that a super-user meets read-only folders too
        // Undoes the Android identity that an earlier case may have set. The persistent path it
        // also changed does not matter here, as a Windows player logs beside its content.
        Platform::SetIdentity(RuntimePlatform::WindowsPlayer);
        c.prepare();
        clearMessages();

        LogWrite writer(LogOutputWay::ALL);
        auto errors = messagesOfType(LogType::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].text.starts_with("message:")) << errors[0].text;
        EXPECT_NE(errors[0].text.find(",reason:"), std::string::npos) << errors[0].text;
        EXPECT_FALSE(writer.isFileOpen());

        writer.write("L", "INFO", "still shown");
        writer.write("L", "WARNING", "also shown");
        auto shown = messages();
        // The constructor's error comes first, so the two lines are at positions 1 and 2.
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(WithoutTimes(shown[1].text), "[INFO][T][L] still shown");
        EXPECT_EQ(shown[2].type, LogType::Warning);
        EXPECT_FALSE(writer.isFileOpen());
        std::error_code ec;
        // In some cases the folder does not exist. The error code turns that into false, and the
        // check for stray files is skipped.
        if (fs::is_directory(writer.saveLogDir(), ec)) {
            for (const auto& name : FilesIn(writer.saveLogDir()))
                EXPECT_FALSE(fs::is_regular_file(writer.saveLogDir() + name)) << name;
        }
    }
}

// File 1 is full from the start, so the first write must rotate, and that fails.
TEST_F(LogWriteTest, RotationThatCannotOpenTheNextFileEndsFileOutput) {
    SetLocalTime(2024, 5, 1, 8, 0, 0, 0);
    WriteFile(fileOfDay("20240501", 1), Sized(LogWrite::fileMaxSize));
    fs::create_directories(fileOfDay("20240501", 2));  // the next name is taken by a folder

    LogWrite writer(LogOutputWay::ALL);
    // The console still gets this line, which is why two plain messages are counted further down.
    writer.write("L", "INFO", "lost to the file");
    EXPECT_EQ(messagesOfType(LogType::Error).size(), 1u);
    EXPECT_FALSE(writer.isFileOpen());
    // The number has already moved to 2 although no file is open.
    EXPECT_EQ(writer.fileNo(), 2);

    // After the failed rotation the writer does not try again: the error count stays at one, file
    // 1 keeps its size and no file 3 appears.
    writer.write("L", "INFO", "console only");
    EXPECT_EQ(messagesOfType(LogType::Error).size(), 1u);
    EXPECT_EQ(messagesOfType(LogType::Log).size(), 2u);
    EXPECT_EQ(fs::file_size(fileOfDay("20240501", 1)), size_t(LogWrite::fileMaxSize));
    EXPECT_FALSE(fs::exists(fileOfDay("20240501", 3)));
}

// Unlike a file that cannot be opened, a failed write keeps the file open and each later line is
// tried again. The console gets one warning when lines begin to be lost and one notice when
// writing works again.
TEST_F(LogWriteTest, FullDiskLosesTheLineToTheFileButNotToTheConsoleAndLaterLinesAreTried) {
    SetLocalTime(2024, 5, 1, 8, 0, 0, 0);
    LogWrite writer(LogOutputWay::ALL);
    writer.write("L", "INFO", "before");
    const std::string file = writer.currentFilePath();
    const auto sizeBefore = fs::file_size(file);

    // The file may grow only a few bytes more: writes to it fail as on a full disk, the
    // first after a partial line.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, whose default action ends the process. Ignored, it lets
    // the write fail with EFBIG instead.
    auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    // Five more bytes are room for "[INFO" and nothing after it. Only the soft limit is lowered,
    // because an ordinary user could not raise the hard one again.
    full.rlim_cur = sizeBefore + 5;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    writer.write("L", "INFO", "disk full");
    writer.write("L", "INFO", "still full");
    // The limit goes back before the signal handler, so that no write can meet the default action
    // in between.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    writer.write("L", "INFO", "after");
    // The five bytes of the cut line must be gone too, or "after" would follow them on the same
    // line.
    EXPECT_EQ(WithoutTimes(ReadFile(file)), "[INFO][T][L] before\n[INFO][T][L] after\n");
    std::vector<std::string> shown;
    for (const auto& m : messages()) shown.push_back(WithoutTimes(m.text));
    // The order matters: each notice comes after the line that caused it, since the line is shown
    // whether or not the file accepts it.
    const std::vector<std::string> expected = {
        "[INFO][T][L] before",
        "[INFO][T][L] disk full",
        std::string(LogWrite::kDroppingLines) + std::error_code(EFBIG, std::generic_category()).message(),
        "[INFO][T][L] still full",  // no second warning
        "[INFO][T][L] after",
        LogWrite::kWritingAgain,
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(messagesOfType(LogType::Warning).size(), 1u);
    EXPECT_TRUE(messagesOfType(LogType::Error).empty());
}

// Five full files hold 25 MiB, and the bound is 16 MiB. The new file counts as its full 5 MiB
// although it is nearly empty, so 11 MiB remain for the others: two files fit and three are
// removed.
TEST_F(LogWriteTest, FolderKeepsItsBoundByRemovingTheOldestLogFilesFirst) {
    SetLocalTime(2024, 5, 1, 8, 0, 0, 0);
    fs::create_directories(logDir());
    const std::vector<std::string> older = {fileOfDay("20240430", 1), fileOfDay("20240430", 2), fileOfDay("20240430", 10)};
    const std::vector<std::string> today = {fileOfDay("20240501", 1), fileOfDay("20240501", 2)};
    for (const auto& path : older) WriteFile(path, "");
    for (const auto& path : today) WriteFile(path, "");
    for (const auto& path : older) fs::resize_file(path, LogWrite::fileMaxSize);  // sparse: no real disk used
    for (const auto& path : today) fs::resize_file(path, LogWrite::fileMaxSize);
    // Neither name may be removed, even though the second one has the same three parts and an
    // older date. Its prefix differs from the writer's.
    const std::string notes = logDir() + "notes.txt", otherLog = logDir() + "crash_20240101_1.log";
    WriteFile(notes, "kept");
    WriteFile(otherLog, "kept");

    // Has to be set before the writer is built, and it stays set until the block has destroyed the
    // writer.
    ASSERT_EQ(setenv("QUILLBASE_LOG_FOLDER_MB", "16", 1), 0);
    {
        LogWrite writer(LogOutputWay::FILE);
        writer.write("L", "INFO", "first line of file 3");  // file 2 is full: rotates to 3
        EXPECT_EQ(writer.currentFilePath(), fileOfDay("20240501", 3));
    }
    unsetenv("QUILLBASE_LOG_FOLDER_MB");

    // Room for file 3 to fill within 16 MiB leaves two full files beside it: the older day
    // went first, in number order (10 after 2), then nothing of today.
    for (const auto& path : older) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : today) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(notes));
    EXPECT_TRUE(fs::exists(otherLog));  // not a name this writer gives
    EXPECT_EQ(WithoutTimes(ReadFile(fileOfDay("20240501", 3))), "[INFO][T][L] first line of file 3\n");
}

// Twelve files of 5 MiB and 5 MiB kept for today's file make 65 MiB, one over the default of 64.
// Removing file 1 brings it to 60, so the other eleven stay.
TEST_F(LogWriteTest, FolderBoundDefaultsToSixtyFourMiB) {
    SetLocalTime(2024, 5, 1, 8, 0, 0, 0);
    fs::create_directories(logDir());
    // Twelve full files of an older day: with file 1 of today they need 65 MiB.
    for (int n = 1; n <= 12; ++n) {
        WriteFile(fileOfDay("20240430", n), "");
        fs::resize_file(fileOfDay("20240430", n), LogWrite::fileMaxSize);
    }
    // The first round already removes file 1. The later rounds find the folder within its bound
    // and must remove nothing more, which they would if "-3" were taken as a small size.
    for (const char* value : {"", "lots", "-3"}) {  // not a size: the default holds
        ASSERT_EQ(setenv("QUILLBASE_LOG_FOLDER_MB", value, 1), 0);
        LogWrite writer(LogOutputWay::FILE);
        writer.write("L", "INFO", "line");
    }
    unsetenv("QUILLBASE_LOG_FOLDER_MB");
    EXPECT_FALSE(fs::exists(fileOfDay("20240430", 1)));
    for (int n = 2; n <= 12; ++n) EXPECT_TRUE(fs::exists(fileOfDay("20240430", n))) << n;
}

// The date in a file name is settled when the file is opened, while the time in a line is taken
// for each line. A file may therefore hold lines of the next day.
TEST_F(LogWriteTest, NewDayIsSeenOnlyWhenAFileOpens) {
    SetLocalTime(2024, 5, 1, 23, 59, 59, 900);
    // Leaves 20 bytes of room. The next line is longer than that but still goes in whole, and the
    // one after it has to rotate.
    WriteFile(fileOfDay("20240501", 1), Sized(LogWrite::fileMaxSize - 20));
    LogWrite writer(LogOutputWay::FILE);
    EXPECT_EQ(writer.curDay(), "20240501");

    SetLocalTime(2024, 5, 2, 0, 0, 0, 100);
    writer.write("L", "INFO", "past midnight, yesterday's file");  // takes the file beyond the limit
    EXPECT_EQ(writer.currentFilePath(), fileOfDay("20240501", 1));
    writer.write("L", "INFO", "first of the new day");

    EXPECT_EQ(writer.curDay(), "20240502");
    // Rotation scans for the new day instead of adding one to the old number, so numbering starts
    // again at 1 and there is no file 2 of yesterday.
    EXPECT_EQ(writer.fileNo(), 1);
    EXPECT_EQ(writer.currentFilePath(), fileOfDay("20240502", 1));
    EXPECT_FALSE(fs::exists(fileOfDay("20240501", 2)));
    EXPECT_EQ(ReadFile(fileOfDay("20240502", 1)), "[INFO][2024-05-02 00:00:00:100][L] first of the new day\n");
    std::string old = ReadFile(fileOfDay("20240501", 1));
    EXPECT_TRUE(old.ends_with("[INFO][2024-05-02 00:00:00:100][L] past midnight, yesterday's file\n"));
}

// A closed writer stays closed: a later line is dropped without reopening the file, and a second
// close has no effect.
TEST_F(LogWriteTest, CloseEndsFileOutputAndCanBeRepeated) {
    SetLocalTime(2024, 5, 1, 8, 0, 0, 0);
    LogWrite writer(LogOutputWay::FILE);
    writer.write("L", "INFO", "kept");
    writer.close();
    writer.close();
    writer.write("L", "INFO", "dropped");
    EXPECT_FALSE(writer.isFileOpen());
    EXPECT_EQ(WithoutTimes(ReadFile(fileOfDay("20240501", 1))), "[INFO][T][L] kept\n");
}

}  // namespace
