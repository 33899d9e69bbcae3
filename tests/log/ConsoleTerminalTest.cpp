#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

// The console probe is a tool of the same build: <build>/tools/console_probe beside
// <build>/src/quillbase. QB_CONSOLE_PROBE names another one.
std::string ProbePath() {
    // A variable that is set but empty is taken too, and the test's check that the probe exists
    // then fails.
    if (const char* probe = std::getenv("QB_CONSOLE_PROBE")) return probe;
    return (fs::path(QB_PLAYER_PATH).parent_path().parent_path() / "tools" / "console_probe").string();
}

// Makes one shell word of any text. Nothing is special between single quotes except the quote
// itself, which is written by closing the quotes, adding an escaped quote and opening them again:
// it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The probe's environment: its own fatal-signal handlers must see its crashes, so a
// sanitizer build's runtime leaves SIGSEGV to them (the other settings stay as given).
std::string ProbeEnvironment() {
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = (given && *given ? std::string(given) + ":" : std::string()) + "handle_segv=0";
    return "env ASAN_OPTIONS=" + Quoted(options) + " ";
}

// Runs one scenario of the terminal driver against the probe; the driver's report comes back.
int RunScenario(const std::string& scenario, const std::string& probeArguments, const std::string& driverArguments,
                std::string& report) {
    std::string command = std::string(QB_PYTHON) + " " + Quoted(std::string(QB_SOURCE_DIR) + "/tests/log/console_tmux.py") +
                          " --scenario " + scenario + " --command " +
                          Quoted(ProbeEnvironment() + Quoted(ProbePath()) + " " + probeArguments) +
                          " " + driverArguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) report.append(buffer.data(), n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Scenario {
    const char* name;
    const char* probeArguments;
    const char* driverArguments;
    const char* keyCheck;  // the check that is this scenario's point; it must be reported as passed
    const char* testName = nullptr;  // when one scenario runs more than once
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// Scenario; otherwise failures show the parameter as raw bytes.
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name << " (console_probe " << s.probeArguments << ")"; }

class ConsoleTerminalTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ConsoleTerminalTest, BehavesAsAPersonExpectsInARealTerminal) {
    ASSERT_TRUE(fs::exists(ProbePath())) << "build the console_probe tool first (make console_probe)";
    std::string report;
    EXPECT_EQ(RunScenario(GetParam().name, GetParam().probeArguments, GetParam().driverArguments, report), 0) << report;
    // The driver ends with "<scenario>: ok" only when every one of its checks passed.
    const std::string summary = std::string("\n") + GetParam().name + ": ok\n";
    // The added newline lets the summary match on the very first line too, while the name must
    // still begin its line.
    EXPECT_NE(("\n" + report).find(summary), std::string::npos) << report;
    EXPECT_EQ(report.find("FAIL "), std::string::npos) << report;
    // The closing newline keeps a longer check name that merely begins with this text from
    // counting.
    EXPECT_NE(report.find(std::string("PASS ") + GetParam().keyCheck + "\n"), std::string::npos) << report;
}

// The programs that end by themselves run 45 frames (1.5 s) first: time for a machine loaded
// with parallel test runs to see the console's raw mode.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ConsoleTerminalTest,
    ::testing::Values(Scenario{"session", "--samples --quit-when-closed --seconds 60", "--samples",
                               "Exit closes the console: the terminal is back in its line mode with echo"},
                      Scenario{"interrupt", "--seconds 60", "", "exit code 130"},
                      Scenario{"ends_open", "--exit-open-after 45 --seconds 60", "",
                               "the terminal is back in its line mode with echo after the program"},
                      // Fatal signals restore the terminal too; the shell reports 128 + the signal.
                      Scenario{"ends_open", "--crash-at 45 segv --seconds 60", "--expect-exit 139",
                               "the terminal is back in its line mode with echo after the program", "crash"},
                      Scenario{"ends_open", "--crash-at 45 abort --seconds 60", "--expect-exit 134",
                               "the terminal is back in its line mode with echo after the program", "abort"},
                      Scenario{"ends_open", "--crash-at 45 overflow --seconds 60", "--expect-exit 139",
                               "the terminal is back in its line mode with echo after the program", "stack_overflow"},
                      Scenario{"last_words", "--last-words-at 45 --seconds 60", "",
                               "\"last words 3\", logged in the last frame, is shown"},
                      Scenario{"toggle", "--toggle-file {toggle} --seconds 60", "",
                               "Tab again reopens the console in raw mode"},
                      Scenario{"no_terminal", "--seconds 60", "",
                               "without a terminal the console reports \"Couldn't redirect output:\""}),
    [](const ::testing::TestParamInfo<Scenario>& info) {
        return std::string(info.param.testName ? info.param.testName : info.param.name);
    });

}  // namespace
