// The demo game's scene, run by the real player: its relays write what the physics and
// particle steps raised to the log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/TempDir.h"

namespace {

std::string RunDemo(const std::string& persistent, int& exitCode) {
    std::string command = std::string(QB_PLAYER_PATH) + " --data " + QB_SOURCE_DIR + "/content --persistent " + persistent +
                          " --fixed-dt 0.0333333 --frames 150 2>&1 </dev/null";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

TEST(SceneDemoTest, TheBallTheTriggerAndTheSparksReachTheLogInOrder) {
    QuillTest::TempDir dir;
    int exitCode = -1;
    std::string out = RunDemo(dir.path() / "persistent", exitCode);
    EXPECT_EQ(exitCode, 0);
    // In the order the steps raise them: the ball falls through the zone (1 s) onto the floor.
    std::string lines[] = {"scene demo: the platform shuttles 8 units at 3 units per second",
                           "scene demo: the ball entered TriggerZone", "scene demo: the ball left TriggerZone",
                           "scene demo: the ball hit Floor at "};
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found;
    }
    EXPECT_NE(out.find("scene demo: Ball fell into the trigger zone"), std::string::npos);
    EXPECT_NE(out.find("scene demo: sparks hit the Wall"), std::string::npos);
    EXPECT_NE(out.find("scene demo: the wall was hit by Sparks"), std::string::npos);
    EXPECT_EQ(out.find("[exception]"), std::string::npos) << out;
    EXPECT_EQ(out.find("[error]"), std::string::npos) << out;
}

}  // namespace
