#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "app/PlayerOptions.h"

using Quillbase::PlayerOptions;

TEST(PlayerOptionsTest, GoodCommandLines) {
    std::string error;
    auto o = PlayerOptions::Parse({"--data", "game", "--frames", "90", "--fixed-dt", "0.0333333", "--screen", "1920x1080",
                                   "--persistent=/tmp/p", "--platform", "android", "--screenshot", "/tmp/last.png"},
                                  error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->data, "game");
    EXPECT_EQ(o->frames, 90);
    EXPECT_DOUBLE_EQ(o->fixedDt, 0.0333333);
    EXPECT_EQ(o->screenWidth, 1920);
    EXPECT_EQ(o->screenHeight, 1080);
    EXPECT_EQ(o->persistent, "/tmp/p");
    EXPECT_EQ(o->platform, "android");
    EXPECT_EQ(o->screenshot, "/tmp/last.png");
    EXPECT_FALSE(o->strict);
    EXPECT_FALSE(o->dumpApi);
    EXPECT_FALSE(o->watch);

    o = PlayerOptions::Parse({"--strict", "--dump-api", "--watch"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->strict);
    EXPECT_TRUE(o->dumpApi);
    EXPECT_TRUE(o->watch);
    EXPECT_FALSE(o->window);  // headless unless asked

    auto windowed = PlayerOptions::Parse({"--window", "--screen", "640x360"}, error);
    ASSERT_TRUE(windowed) << error;
    EXPECT_TRUE(windowed->window);
    EXPECT_EQ(windowed->screenWidth, 640);
}

TEST(PlayerOptionsTest, BadCommandLinesAreRejected) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"}, {"--frames"}, {"--frames", "ten"}, {"--frames", "-1"}, {"--frames", "1.5"},
        {"--fixed-dt", "0"}, {"--fixed-dt", "x"}, {"--screen", "1920"}, {"--screen", "0x10"},
        {"--platform", "psp"}, {"--platform", "IOS"}, {"stray"}, {"--strict=yes"}, {"--dump-api=x"}, {"--screenshot"}, {"--window=yes"},
        {"--watch=1"},
    };
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(PlayerOptions::Parse(args, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(PlayerOptionsTest, EveryPlatformClassIsAccepted) {
    for (const char* name : {"desktop", "android", "ios", "editor", "macos-editor", "console"}) {
        std::string error;
        auto o = PlayerOptions::Parse({"--platform", name}, error);
        ASSERT_TRUE(o) << name << ": " << error;
        EXPECT_EQ(o->platform, name);
    }
}

TEST(PlayerOptionsTest, ThePlayerExitsWithTwoAndTheUsageOnABadOption) {
    std::string command = std::string(QB_PLAYER_PATH) + " --frames nope 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = pclose(pipe);
    // pclose returns a wait status, not the exit code itself; on Linux an exit with 2 arrives as
    // 512.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(output.find("usage: quillbase [OPTIONS]"), std::string::npos) << output;
    EXPECT_NE(output.find("--fixed-dt SECONDS"), std::string::npos);
    // The blank after the option keeps a longer option that begins the same way from matching.
    EXPECT_NE(output.find("--strict "), std::string::npos);
    EXPECT_NE(output.find("--window            show the game in a window (SDL2)"), std::string::npos);
}
