/*
 * Lets eight threads write into one log until it has changed files, then reads the files back in
 * number order and accounts for every line. Six threads call the log directly and two write engine
 * errors to the console, which reach the same log through its hook. Each text carries its thread
 * and a running number, from which ParseEntry tells whole entries from torn ones and the test
 * finds lost, doubled or reordered ones. The files are read only after all threads have been
 * joined and the log closed.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "LogFixture.h"
#include "engine/Console.h"
#include "log/GameLog.h"

using namespace Quillbase;
using QuillTest::ReadFile;
namespace fs = std::filesystem;

namespace {
// ParseEntry reads the thread as a single digit, so there can be at most ten.
constexpr int kThreads = 8;
// TextOf writes the number with six digits, so this must not exceed 1000000.
constexpr int kLinesPerThread = 50000;
constexpr int kEngineThreads = 2;  // these write engine errors, as a socket receive thread would
// Makes the lines longer, so that fewer are needed to fill a file, and gives a torn tail something
// to be noticed by.
const std::string kPadding(40, 'x');

// TextOf(3, 42) is "t3 n000042 " followed by the padding. The fixed width lets the reader check
// lengths and positions.
std::string TextOf(int thread, int seq) {
    char head[32];
    std::snprintf(head, sizeof head, "t%d n%06d ", thread, seq);
    return head + kPadding;
}
}  // namespace

namespace Quillbase::LogTestWorkers {
// The label of each entry contains this namespace and function, and the check in the test spells
// them out; rename them together.
void LogLines(GameLog& log, int thread) {
    for (int seq = 0; seq < kLinesPerThread; ++seq) log.Info(TextOf(thread, seq));
}
void ReportEngineErrors(int thread) {
    for (int seq = 0; seq < kLinesPerThread; ++seq)
        VellumEngine::Console::Write(VellumEngine::LogType::Error, TextOf(thread, seq), "");
}
}  // namespace Quillbase::LogTestWorkers

namespace {

// Reads "[LEVEL][yyyy-MM-dd HH:mm:ss:fff][LABEL] TEXT"; true when the line is one whole
// entry of a worker, with its thread and sequence number.
bool ParseEntry(std::string_view line, std::string_view level, std::string_view label, std::string_view textPrefix,
                int& thread, int& seq) {
    // Removes the piece from the front of the line, or fails and leaves the line as it is. Chained
    // calls thus walk through the entry from left to right.
    auto take = [&line](std::string_view piece) {
        if (!line.starts_with(piece)) return false;
        line.remove_prefix(piece.size());
        return true;
    };
    if (!take("[") || !take(level) || !take("][")) return false;
    // A "d" stands for any digit, and every other character must match itself.
    constexpr std::string_view mask = "dddd-dd-dd dd:dd:dd:ddd";
    if (line.size() < mask.size()) return false;
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != mask[i]) return false;
    line.remove_prefix(mask.size());
    if (!take("][") || !take(label) || !take("] ") || !take(textPrefix) || !take("t")) return false;
    // What remains after the "t" is one digit, " n", six digits, a space and 40 padding
    // characters, 50 in all. A cut line or one with another entry glued on fails here already, and
    // the fixed positions below are within range.
    if (line.size() != 1 + 2 + 6 + 1 + kPadding.size() || !std::isdigit(static_cast<unsigned char>(line[0]))) return false;
    thread = line[0] - '0';
    if (line.substr(1, 2) != " n") return false;
    seq = 0;
    for (char c : line.substr(3, 6)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        seq = seq * 10 + (c - '0');
    }
    return line.substr(9) == " " + kPadding;
}

class LogConcurrencyTest : public QuillTest::LogFixture {};

TEST_F(LogConcurrencyTest, EightThreadsAcrossRotationsLoseAndTearNoLine) {
    SetLocalTime(2024, 5, 1, 23, 59, 59, 0);  // a stopped clock: a run across midnight keeps one day
    GameLog log(LogOutputWay::FILE);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Threads 0 to 5 log lines and threads 6 and 7 report engine errors; the parsing below
        // expects the same split.
        if (t < kThreads - kEngineThreads) threads.emplace_back([&log, t] { LogTestWorkers::LogLines(log, t); });
        else threads.emplace_back([t] { LogTestWorkers::ReportEngineErrors(t); });
    }
    for (auto& thread : threads) thread.join();
    log.close();

    const std::string day = "20240501";
    auto names = FilesIn(logDir());
    // With a single file the checks of rotation would have nothing to test.
    ASSERT_GE(names.size(), 2u) << "no rotation happened";

    std::vector<std::vector<char>> seen(kThreads, std::vector<char>(kLinesPerThread, 0));
    // -1 lets the number 0 count as in order. The values carry over from file to file, so order is
    // checked across rotations too.
    std::vector<int> lastSeq(kThreads, -1);
    size_t entries = 0, broken = 0, outOfOrder = 0, twice = 0;
    for (size_t number = 1; number <= names.size(); ++number) {
        const std::string path = logDir() + "log_" + day + "_" + std::to_string(number) + ".log";
        ASSERT_TRUE(fs::exists(path)) << "files are numbered without gaps: " << path;
        const std::string content = ReadFile(path);
        // With a newline at the end of the content, the search for the end of a line below always
        // finds one.
        ASSERT_TRUE(content.empty() || content.back() == '\n') << path;

        size_t lastEntryStart = 0;
        for (size_t at = 0; at < content.size();) {
            size_t end = content.find('\n', at);
            std::string_view line(content.data() + at, end - at);
            size_t entryStart = at;
            at = end + 1;
            int thread = -1, seq = -1;
            bool ok = ParseEntry(line, "INFO", "Quillbase.LogTestWorkers-LogLines(): ", "", thread, seq) &&
                      thread < kThreads - kEngineThreads;
            if (!ok) {
                // An engine error: "message:" + text, then the empty stack trace on its own line.
                ok = ParseEntry(line, "SYS_ERROR", GameLog::kReportLabel, "message:", thread, seq) &&
                     thread >= kThreads - kEngineThreads && content.compare(at, 8, "reason:\n") == 0;
                // Steps over "reason:\n", which is 8 characters, so that it is not read as an
                // entry of its own.
                if (ok) at += 8;
            }
            // A number out of range counts as broken before it can be used as an index into seen.
            if (!ok || seq >= kLinesPerThread) {
                ++broken;
                continue;
            }
            ++entries;
            lastEntryStart = entryStart;
            // The count is read before it is raised, so the first sighting adds 0 and every later
            // one adds 1.
            twice += seen[thread][seq]++ > 0;
            // Order is required within a thread only; entries of different threads may mix freely.
            outOfOrder += seq <= lastSeq[thread];
            lastSeq[thread] = seq;
        }
        // A file ends with the first entry that takes it to the limit, and only the last is short of it.
        if (number < names.size()) {
            // The size is at or past the limit, yet the last entry began below it: the entry that
            // crosses the limit is written whole, and the next one opens a new file.
            EXPECT_GE(content.size(), size_t(LogWrite::fileMaxSize)) << path;
            EXPECT_LT(lastEntryStart, size_t(LogWrite::fileMaxSize)) << path;
        } else {
            EXPECT_LT(lastEntryStart, size_t(LogWrite::fileMaxSize)) << path;
        }
    }
    EXPECT_EQ(broken, 0u);
    EXPECT_EQ(twice, 0u);
    EXPECT_EQ(outOfOrder, 0u);
    // 8 times 50000 is 400000 entries. With none broken and none seen twice, this total means that
    // no line was lost.
    EXPECT_EQ(entries, size_t(kThreads) * kLinesPerThread);
    for (const auto& name : names) EXPECT_TRUE(name.starts_with("log_" + day + "_")) << name;
}

}  // namespace
