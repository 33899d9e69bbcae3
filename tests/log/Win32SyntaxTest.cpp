#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

// The Windows sources (every file of src/ but the *_posix.cpp ones) are compiled by the
// cross compiler only; this keeps them compiling on every Linux build that has it, and on
// CI, which asks for it (QB_WITH_MINGW=1), a missing compiler fails instead of skipping.
TEST(Win32Sources, CompileWithTheMingwCrossCompiler) {
    std::string command = "sh '" + std::string(QB_SOURCE_DIR) + "/tests/check_win32_syntax.sh' '" + QB_SOURCE_DIR + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) report.append(buffer.data(), n);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << report;
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << report;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
    for (const char* source : {"src/log/ConsoleWindow_win32.cpp", "src/log/LogFile_win32.cpp", "src/net/SocketNative.cpp",
                               "src/net/ReceiveWaiter_win32.cpp", "src/engine/platform/FileIdentity_win32.cpp",
                               "src/app/PlayerSignals_win32.cpp", "src/lua/LuaVM.cpp", "src/app/main.cpp",
                               "src/engine/window/GameWindow.cpp", "src/engine/window/GameWindow_win32.cpp"})
        EXPECT_NE(report.find(std::string("ok   ") + source), std::string::npos) << source << "\n" << report;
    EXPECT_EQ(report.find("ok   src/net/ReceiveWaiter_posix.cpp"), std::string::npos) << "POSIX sources are not Windows ones";
}

}  // namespace
