#include "window/WindowFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

// Xlib last: its macros (None, Bool, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace QuillTest {
namespace {
// Empty entries in PATH are passed over, and an unset PATH finds nothing.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The pointers lead into the given strings, so those must outlive the result and stay unchanged.
// The null at the end is what execve needs to find the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (auto& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// The output of a shell command (its first line), for xdotool's answers.
std::string FirstLine(const std::string& command) {
    // Empty when the command cannot be started or prints nothing.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[256] = {};
    std::string text = fgets(line, sizeof line, pipe) ? line : "";
    pclose(pipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}
}  // namespace

// ---- Xvfb ----

bool XvfbDisplay::Start(std::string& why) {
    if (!OnPath("Xvfb")) {
        why = "Xvfb is not installed (tools/install-deps.sh installs xvfb and xdotool)";
        return false;
    }
    int fds[2];
    // Xvfb writes its display number into this pipe.
    if (pipe(fds) != 0) {
        why = "no pipe";
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test process that dies takes its server along
        close(fds[0]);
        // Input and both outputs go to /dev/null, which keeps the server's messages out of the
        // test output.
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        // With -displayfd the server picks a free display number itself and writes it once it is
        // ready, so test runs side by side do not collide.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        // Reached only when execlp fails. _exit leaves without running the exit handlers or
        // flushing the buffers copied from the test process.
        _exit(127);
    }
    // The parent's writing end has to be closed, or a server that dies would not show up as end of
    // file below.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // The number may arrive in pieces, so reading goes on until its newline. Waiting in steps of
    // 200 ms lets the deadline of 15 seconds be checked in between.
    while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[32];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        // Ends a server that is slow to start and also collects one that has already exited.
        Stop();
        why = "Xvfb did not start";
        return false;
    }
    // Drops the newline: "99\n" becomes the display name ":99".
    number.pop_back();
    name_ = ":" + number;
    return true;
}

void XvfbDisplay::Stop() {
    // Does nothing without a running server, so an explicit Stop and the destructor can follow
    // each other.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

XvfbDisplay::~XvfbDisplay() { Stop(); }

// ---- the player ----

void PlayerProcess::Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<std::string> args{QB_PLAYER_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // Compares names including the equals sign: "DISPLAY=:99" replaces an inherited
        // "DISPLAY=:0" but leaves a variable such as DISPLAY_X alone.
        for (const auto& extra : environment)
            if (entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    // An entry with nothing after the equals sign removes the variable: the inherited one was left
    // out above and no new one is added.
    for (const auto& extra : environment)
        if (extra.back() != '=') env.push_back(extra);
    // Built before the fork, so the child makes nothing but system calls until execve.
    auto argv = Pointers(args), envp = Pointers(env);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        // Both outputs share one pipe, so output_ holds them in the order they were written.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Without this the reader would never see end of file, and joining it would hang.
    close(fds[1]);
    // Reads all the time, so the player cannot block on a full pipe while the test does something
    // else.
    reader_ = std::thread([this, fd = fds[0]] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            std::lock_guard lock(mutex_);
            output_.append(buffer, size_t(n));
            changed_.notify_all();
        }
        close(fd);
        std::lock_guard lock(mutex_);
        // Wakes a test that waits for text which can no longer come.
        ended_ = true;
        changed_.notify_all();
    });
}

PlayerProcess::~PlayerProcess() {
    if (pid_ > 0) {
        // The kill comes before the join, because the reader finishes only when the player's end
        // of the pipe is closed.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
}

bool PlayerProcess::WaitForOutput(const std::string& text, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // Wakes for the text or for the end of the output. The second search tells them apart, so text
    // that arrives just before the end still counts.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return output_.find(text) != std::string::npos || ended_; }) &&
           output_.find(text) != std::string::npos;
}

int PlayerProcess::WaitForExit(int timeoutMs) {
    // Already collected: a later call returns the same code again.
    if (pid_ <= 0) return exitCode_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Out of time: the player is killed and the result is -1, which no normal exit gives.
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            if (reader_.joinable()) reader_.join();
            return exitCode_ = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    // After the join, output() holds everything the player wrote.
    if (reader_.joinable()) reader_.join();
    // An end by signal is reported as a shell does it: SIGKILL, number 9, gives 137.
    return exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string PlayerProcess::output() {
    std::lock_guard lock(mutex_);
    return output_;
}

// ---- the fixture ----

void WindowFixture::SetUp() {
#ifdef QB_UNDER_EMULATOR
    GTEST_SKIP() << "window tests skipped: no GL driver under the emulator for the window's GLES context";
#endif
    std::string why;
    if (!display_.Start(why)) GTEST_SKIP() << "window tests skipped: " << why;
    if (!OnPath("xdotool")) GTEST_SKIP() << "window tests skipped: xdotool is not installed (tools/install-deps.sh installs it)";
}

void WindowFixture::WriteGame(const std::string& gameLua) { WriteFile(dir_ / "game/ShippedContent/gamelua/Game.lua", gameLua); }

std::vector<std::string> WindowFixture::PlayerArguments(const std::string& extra) const {
    std::vector<std::string> args{"--data", dir_ / "game", "--persistent", dir_ / "persistent"};
    // Splits at white space, so an argument containing a space cannot be passed this way.
    std::stringstream words(extra);
    std::string word;
    while (words >> word) args.push_back(word);
    return args;
}

void WindowFixture::StartWindowed(const std::string& extra) {
    // The empty WAYLAND_DISPLAY removes that variable, which leaves the player just the X display.
    player_.Start(PlayerArguments("--window " + extra), {"DISPLAY=" + display_.name(), "WAYLAND_DISPLAY="});
}

unsigned long WindowFixture::FindWindow(int timeoutMs) {
    // --sync makes xdotool wait until the window appears, and timeout ends that wait. Whole
    // seconds are used, always rounded up: 1500 ms gives 1500 / 1000 + 1 = 2.
    std::string id = FirstLine("DISPLAY=" + display_.name() + " timeout " + std::to_string(timeoutMs / 1000 + 1) +
                               " xdotool search --sync --onlyvisible --name '^Quillbase' 2>/dev/null");
    return id.empty() ? 0 : std::stoul(id);
}

int WindowFixture::Xdotool(const std::string& arguments) {
    std::string command = "DISPLAY=" + display_.name() + " xdotool " + arguments + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // The exit code of xdotool, or -1 when the shell did not end normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WindowFixture::SendCloseRequest(unsigned long window) {
    Display* d = XOpenDisplay(display_.name().c_str());
    if (!d) return false;
    XEvent e{};
    // The message a window manager sends when the user clicks the close button: WM_PROTOCOLS with
    // WM_DELETE_WINDOW as its first value.
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. The result
    // says that it was sent, not that the player acted on it.
    Status sent = XSendEvent(d, window, False, NoEventMask, &e);
    // Closing the connection also flushes it, so the queued event really leaves.
    XCloseDisplay(d);
    return sent != 0;
}

std::vector<VellumEngine::Color> WindowFixture::WindowPixels(unsigned long window, int& width, int& height) {
    std::vector<VellumEngine::Color> pixels;
    // On any failure the size stays 0 by 0 and the result is empty.
    width = height = 0;
    Display* d = XOpenDisplay(display_.name().c_str());
    if (!d) return pixels;
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, window, &a)) {
        XImage* image = XGetImage(d, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (image) {
            width = a.width;
            height = a.height;
            pixels.resize(size_t(width) * size_t(height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // X counts rows from the top, the result from the bottom: with a height of
                    // 180, row 0 reads image row 179.
                    unsigned long p = XGetPixel(image, x, height - 1 - y);
                    // Red, green and blue are 8 bits each, from high to low: 0xFF8000 gives 1,
                    // about 0.5 and 0. Alpha is set to 1, not read.
                    pixels[size_t(y) * size_t(width) + size_t(x)] = {float((p >> 16) & 255) / 255.0f,
                                                                     float((p >> 8) & 255) / 255.0f,
                                                                     float(p & 255) / 255.0f, 1.0f};
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(d);
    return pixels;
}

}  // namespace QuillTest
