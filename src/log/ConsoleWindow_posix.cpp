#include "log/ConsoleWindow.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/Debug.h"

namespace Quillbase {

namespace {

// Every signal whose default action ends the process: the requests to stop and the faults.
constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,
                                       SIGFPE, SIGILL,  SIGABRT, SIGTRAP, SIGSYS,  SIGPIPE};
constexpr int kSignalCount = int(std::size(kTerminatingSignals));

// The terminal's mode before the first window took it, restored when the last window
// lets go, at exit, and by a signal that ends the process. Plain data, so that it is still valid
// while the process ends, and readable from a signal handler.
struct TerminalGuard {
    volatile sig_atomic_t armed = 0;
    volatile sig_atomic_t midLine = 0;  // the cursor is not at a row's start
    int fd = -1;
    termios saved{};
    int holders = 0;
    bool exitHookRegistered = false;
    struct sigaction previous[kSignalCount];
    bool replaced[kSignalCount] = {};
};
TerminalGuard guard;

// A stack of its own for the handlers, so that a stack overflow (SIGSEGV with the stack
// used up) still gets its terminal restored.
alignas(16) char alternateStack[64 * 1024];

void UseAlternateStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;  // one is in place
    stack_t own{};
    own.ss_sp = alternateStack;
    own.ss_size = sizeof alternateStack;
    sigaltstack(&own, nullptr);
}

// Async-signal-safe: write and tcsetattr only.
void RestoreTerminal() {
    if (!guard.armed) return;
    guard.armed = 0;
    if (guard.midLine && ::write(guard.fd, "\n", 1) == 1) guard.midLine = 0;  // the shell's prompt gets a row of its own
    tcsetattr(guard.fd, TCSANOW, &guard.saved);
}

void RestoreAndReraise(int signal) {
    RestoreTerminal();
    ::signal(signal, SIG_DFL);
    // Delivered, with the default action, once this handler returns; a fault that is not
    // (the signal is blocked in here) comes again from the faulting instruction.
    ::raise(signal);
}

void RestoreAtExit() { RestoreTerminal(); }

void HoldTerminal(int fd, const termios& mode) {
    if (guard.holders++ > 0) return;
    guard.fd = fd;
    guard.saved = mode;
    guard.midLine = 0;
    guard.armed = 1;
    if (!guard.exitHookRegistered) {
        std::atexit(RestoreAtExit);
        guard.exitHookRegistered = true;
    }
    UseAlternateStack();
    // Only where nobody else handles the signal: the program's own handlers stay.
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        sigaction(kTerminatingSignals[i], nullptr, &current);
        guard.replaced[i] = current.sa_handler == SIG_DFL && !(current.sa_flags & SA_SIGINFO);
        if (!guard.replaced[i]) continue;
        struct sigaction restore {};
        restore.sa_handler = RestoreAndReraise;
        restore.sa_flags = SA_ONSTACK;
        sigemptyset(&restore.sa_mask);
        sigaction(kTerminatingSignals[i], &restore, &guard.previous[i]);
    }
}

void ReleaseTerminal() {
    if (guard.holders == 0 || --guard.holders > 0) return;
    for (int i = 0; i < kSignalCount; ++i)
        if (guard.replaced[i]) sigaction(kTerminatingSignals[i], &guard.previous[i], nullptr);
    RestoreTerminal();
    guard.fd = -1;
}

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(size_t(n));
    }
}

const char* ColorEscape(ConsoleColor color) {
    switch (color) {
        case ConsoleColor::Red: return "\x1b[91m";
        case ConsoleColor::Yellow: return "\x1b[93m";
        case ConsoleColor::Green: return "\x1b[92m";
        case ConsoleColor::White: return "\x1b[97m";
    }
    return "\x1b[97m";
}

constexpr std::string_view kResetColor = "\x1b[0m";

size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

struct ConsoleWindow::Impl {
    int fd = -1;
    bool atLineStart = true;
    std::string pending;  // bytes read from the terminal, not yet taken as keys

    void Output(std::string_view text) {
        if (fd < 0 || text.empty()) return;
        WriteAll(fd, text);
    }
    void SetAtLineStart(bool atStart) {
        atLineStart = atStart;
        if (fd == guard.fd) guard.midLine = !atStart;
    }
};

ConsoleWindow::ConsoleWindow() : impl_(std::make_unique<Impl>()) {}

ConsoleWindow::~ConsoleWindow() { Shutdown(); }

bool ConsoleWindow::Initialize() {
    auto fail = [](std::string reason) {
        VellumEngine::Debug::Log("Couldn't redirect output:" + reason);
        return false;
    };
    if (impl_->fd >= 0) return true;
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    // A background process that changes the terminal's mode or reads from it is stopped.
    if (tcgetpgrp(fd) != getpgrp()) {
        ::close(fd);
        return fail("the process does not run in the foreground of its terminal");
    }
    termios mode{};
    if (tcgetattr(fd, &mode) != 0) {
        int error = errno;
        ::close(fd);
        return fail(std::strerror(error));
    }
    HoldTerminal(fd, mode);
    termios raw = mode;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);  // signals (Ctrl-C) keep working
    raw.c_cc[VMIN] = 0;                        // reads return at once, with or without a key
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        int error = errno;
        ReleaseTerminal();
        ::close(fd);
        return fail(std::strerror(error));
    }
    impl_->fd = fd;
    impl_->SetAtLineStart(true);
    impl_->pending.clear();
    return true;
}

void ConsoleWindow::Shutdown() {
    if (impl_->fd < 0) return;
    ReleaseTerminal();
    ::close(impl_->fd);
    impl_->fd = -1;
    impl_->pending.clear();
}

void ConsoleWindow::SetTitle(std::string_view title) {
    std::string escape = "\x1b]0;";
    escape.append(title);
    escape += '\a';
    impl_->Output(escape);
}

void ConsoleWindow::RestoreTerminalForExit() { RestoreTerminal(); }

bool ConsoleWindow::attached() const { return impl_->fd >= 0; }

bool ConsoleWindow::sharesStandardError() const {
    // A process has one controlling terminal: standard error is this console exactly when
    // it is that terminal, which is when its foreground group can be asked through it (the
    // session query, TIOCGSID, is missing from some emulators and older kernels).
    return impl_->fd >= 0 && isatty(STDERR_FILENO) && tcgetpgrp(STDERR_FILENO) != -1;
}

void ConsoleWindow::Write(std::string_view text, ConsoleColor color) {
    if (impl_->fd < 0 || text.empty()) return;
    std::string out = ColorEscape(color);
    out.append(text);
    out.append(kResetColor);
    impl_->Output(out);
    impl_->SetAtLineStart(text.back() == '\n');
}

void ConsoleWindow::WriteLine(std::string_view text, ConsoleColor color) {
    if (impl_->fd < 0) return;
    std::string out = ColorEscape(color);
    out.append(text);
    out.append(kResetColor);
    out += '\n';
    impl_->Output(out);
    impl_->SetAtLineStart(true);
}

void ConsoleWindow::ClearLine() {
    impl_->Output("\r\x1b[2K");
    impl_->SetAtLineStart(true);
}

void ConsoleWindow::ClearScreen() {
    impl_->Output("\x1b[H\x1b[2J\x1b[3J");
    impl_->SetAtLineStart(true);
}

bool ConsoleWindow::cursorAtLineStart() const { return impl_->atLineStart; }

bool ConsoleWindow::KeyAvailable() {
    if (impl_->fd < 0) return false;
    if (impl_->pending.empty()) {
        char buffer[256];
        ssize_t n = ::read(impl_->fd, buffer, sizeof buffer);  // VMIN 0: never waits
        if (n > 0) impl_->pending.append(buffer, size_t(n));
    }
    return !impl_->pending.empty();
}

ConsoleKey ConsoleWindow::ReadKey() {
    std::string& p = impl_->pending;
    ConsoleKey key;
    if (p.empty()) return key;
    unsigned char c = static_cast<unsigned char>(p[0]);
    size_t used = 1;
    if (c == 0x1b) {
        if (p.size() > 1 && (p[1] == '[' || p[1] == 'O')) {
            // An escape sequence (arrows, function keys): a key without a character.
            used = 2;
            if (p[1] == '[')
                while (used < p.size() && !(p[used] >= 0x40 && p[used] <= 0x7e)) ++used;
            used = std::min(used + 1, p.size());
        } else {
            key.kind = ConsoleKey::Kind::Escape;
        }
    } else if (c == '\r' || c == '\n') {
        key.kind = ConsoleKey::Kind::Enter;
    } else if (c == 0x7f || c == 0x08) {
        key.kind = ConsoleKey::Kind::Backspace;
    } else if (c >= 0x20 || c == '\t') {
        used = std::min(Utf8Length(c), p.size());
        key.kind = ConsoleKey::Kind::Character;
        key.text = p.substr(0, used);
    }
    p.erase(0, used);
    return key;
}

}  // namespace Quillbase
