#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

// The Windows console and the log's Windows branches are compiled by the cross compiler
// only; this keeps them compiling on every Linux build that has it.
TEST(Win32Sources, CompileWithTheMingwCrossCompiler) {
    std::string command = "sh '" + std::string(QB_SOURCE_DIR) + "/tests/log/check_win32_syntax.sh' '" + QB_SOURCE_DIR + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) report.append(buffer.data(), n);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << report;
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << report;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
    EXPECT_NE(report.find("ok   src/log/ConsoleWindow_win32.cpp"), std::string::npos) << report;
}

}  // namespace
