#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Math.h"
#include "support/TempDir.h"

namespace QuillTest {

// An Xvfb server of the test's own, on a display number it picks itself (-displayfd);
// stopped with the test.
class XvfbDisplay {
public:
    // False (with the reason) where Xvfb is missing or does not start.
    bool Start(std::string& why);
    ~XvfbDisplay();
    void Stop();
    // ":N"
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A player process with its output (standard output and error together) read as it comes.
class PlayerProcess {
public:
    // Starts the player with the arguments (split at spaces) and these extra environment
    // entries ("NAME=VALUE"; "NAME=" removes NAME).
    void Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
    ~PlayerProcess();
    // Waits until the output holds the text; false after the timeout.
    bool WaitForOutput(const std::string& text, int timeoutMs = 20000);
    // Waits for the exit; its code, or -1 after the timeout (the process is then killed).
    int WaitForExit(int timeoutMs = 20000);
    std::string output();

private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    bool ended_ = false;
};

// The window tests: a fresh Xvfb, a game folder written by the test, and the tools that
// act on the window as a person or a window manager would.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Writes ShippedContent/gamelua/Game.lua of the test's game.
    void WriteGame(const std::string& gameLua);
    // Player arguments for the test's game (data and persistent folders) plus extra ones.
    std::vector<std::string> PlayerArguments(const std::string& extra) const;
    // Starts the game in a window on the test's display.
    void StartWindowed(const std::string& extra = "");
    // The player's window, found by its title; 0 if it does not appear in time.
    unsigned long FindWindow(int timeoutMs = 20000);
    // Runs xdotool with these arguments on the test's display; its exit code.
    int Xdotool(const std::string& arguments);
    // What a window manager's close button does: WM_DELETE_WINDOW to the window.
    bool SendCloseRequest(unsigned long window);
    // The window's pixels as shown (from the X server), bottom row first like a texture.
    std::vector<VellumEngine::Color> WindowPixels(unsigned long window, int& width, int& height);

    TempDir dir_;
    XvfbDisplay display_;
    PlayerProcess player_;
};

}  // namespace QuillTest
