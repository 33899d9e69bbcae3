// The console of the Windows desktop player: the parent process's console when it has
// one, a new one otherwise. Standard output is pointed at it while it is open. Keep
// windows.h out of the log headers: it defines ERROR, which is a level of the game log.
#include "log/ConsoleWindow.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "engine/Debug.h"

namespace Quillbase {

namespace {

constexpr UINT kCloseCommand = 0xF060;  // SC_CLOSE in the window's system menu

// Converts with two calls: the first only measures, the second fills a string of that size. Sizes
// are in UTF-16 units, so the two bytes of "é" give n = 1. Empty text returns early because
// MultiByteToWideChar treats a length of zero as an error.
std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

// The length is passed explicitly, so the text needs no terminator and the result counts none.
std::string Utf8(const wchar_t* text, int length) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string LastErrorText() {
    // Read before any other call, since later API calls may overwrite the thread's error code.
    DWORD error = GetLastError();
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast. That buffer is released with LocalFree. When no text
    // exists for the code, n is 0 and the number itself is reported, as in "error 5".
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n ? Utf8(text, int(n)) : "error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

bool IsConsoleHandle(HANDLE handle) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on console handles, so a stream redirected to a file or a pipe
    // gives false.
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

struct ConsoleWindow::Impl {
    bool attached = false;
    HANDLE oldOutput = nullptr;  // standard output before the console opened
    int oldOutputFd = -1;        // and the C runtime's descriptor behind stdout
    HANDLE output = INVALID_HANDLE_VALUE;
    HANDLE input = INVALID_HANDLE_VALUE;
    wchar_t highSurrogate = 0;   // first half of a character typed as two key events

    // On false, info is left unfilled; callers must return before reading it.
    bool BufferInfo(CONSOLE_SCREEN_BUFFER_INFO& info) const {
        return attached && GetConsoleScreenBufferInfo(output, &info);
    }
    void Output(std::string_view text) {
        if (!attached || text.empty()) return;
        std::wstring wide = Wide(text);
        DWORD written = 0;
        WriteConsoleW(output, wide.data(), DWORD(wide.size()), &written, nullptr);
    }
};

ConsoleWindow::ConsoleWindow() : impl_(std::make_unique<Impl>()) {}

ConsoleWindow::~ConsoleWindow() { Shutdown(); }

bool ConsoleWindow::Initialize() {
    if (impl_->attached) return true;
    auto fail = [](const std::string& reason) {
        VellumEngine::Debug::Log("Couldn't redirect output:" + reason);
        return false;
    };
    // AttachConsole fails when the parent has no console, and only then is a new one allocated.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && !AllocConsole()) return fail(LastErrorText());

    impl_->oldOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    // CONOUT$ names the console's active screen buffer even if standard output was redirected
    // elsewhere. Read access is needed as well as write, because the cursor and size queries use
    // this handle.
    HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        // The reason is taken before FreeConsole, which could replace the error code.
        std::string reason = LastErrorText();
        FreeConsole();
        return fail(reason);
    }
    impl_->output = output;
    // A failure here is tolerated: output still works, and KeyAvailable reports no keys.
    impl_->input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    // The C runtime's stdout follows, unbuffered, so that printf reaches the console at once.
    impl_->oldOutputFd = _dup(_fileno(stdout));
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) == 0) setvbuf(stdout, nullptr, _IONBF, 0);

    // Closing the console window would end the game: take Close off its menu.
    if (HWND window = GetConsoleWindow()) RemoveMenu(GetSystemMenu(window, FALSE), kCloseCommand, MF_BYCOMMAND);
    // Set last, because the other methods take this flag as proof that the output handle is open.
    impl_->attached = true;
    return true;
}

void ConsoleWindow::Shutdown() {
    if (!impl_->attached) return;
    // Text still held by stdout has to leave while its descriptor means the console; after the
    // swap below it would land in the old output.
    std::fflush(stdout);
    // _dup2 closes the console descriptor behind stdout and puts the saved one in its place, after
    // which the copy is spare. If no copy could be made at the start, stdout goes to NUL instead,
    // so it no longer refers to the console being released.
    if (impl_->oldOutputFd >= 0) {
        _dup2(impl_->oldOutputFd, _fileno(stdout));
        _close(impl_->oldOutputFd);
        impl_->oldOutputFd = -1;
    } else {
        FILE* reopened = nullptr;
        freopen_s(&reopened, "NUL", "w", stdout);
    }
    SetStdHandle(STD_OUTPUT_HANDLE, impl_->oldOutput);
    if (impl_->input != INVALID_HANDLE_VALUE) CloseHandle(impl_->input);
    CloseHandle(impl_->output);
    impl_->input = impl_->output = INVALID_HANDLE_VALUE;
    impl_->attached = false;
    // Detaches this process only; a console shared with the parent stays open for the parent.
    FreeConsole();
}

void ConsoleWindow::SetTitle(std::string_view title) {
    if (impl_->attached) SetConsoleTitleW(Wide(title).c_str());
}

void ConsoleWindow::RestoreTerminalForExit() {}  // the console keeps no mode of its own to give back

bool ConsoleWindow::attached() const { return impl_->attached; }

// True when standard error also ends at the console, so that text sent to both would appear twice
// on one screen.
bool ConsoleWindow::sharesStandardError() const {
    return impl_->attached && IsConsoleHandle(GetStdHandle(STD_ERROR_HANDLE));
}

void ConsoleWindow::Write(std::string_view text, ConsoleColor color) {
    if (!impl_->attached) return;
    // The color is a state of the screen buffer, not of this text: it stays in force for whatever
    // is printed next, printf included.
    SetConsoleTextAttribute(impl_->output, WORD(color));
    impl_->Output(text);
}

void ConsoleWindow::WriteLine(std::string_view text, ConsoleColor color) {
    Write(text, color);
    // Goes straight to Output, which keeps the color just set. Empty text still ends the row,
    // since only the first of the two writes is skipped.
    impl_->Output("\r\n");
}

void ConsoleWindow::ClearLine() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!impl_->BufferInfo(info)) return;
    // Blanks across the buffer's width, the cursor back at the row's start.
    COORD rowStart{0, info.dwCursorPosition.Y};
    DWORD written = 0;
    // Filling neither moves the cursor nor wraps past the row, so text that ran over several rows
    // loses only the one holding the cursor.
    FillConsoleOutputCharacterW(impl_->output, L' ', DWORD(info.dwSize.X), rowStart, &written);
    SetConsoleCursorPosition(impl_->output, rowStart);
}

void ConsoleWindow::ClearScreen() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!impl_->BufferInfo(info)) return;
    // Counts the whole buffer, scrollback included, and not just the visible part: 120 columns by
    // 3000 rows are 360000 cells.
    DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y), written = 0;
    COORD home{0, 0};
    FillConsoleOutputCharacterW(impl_->output, L' ', cells, home, &written);
    // Blanks keep the colors of the cells they replace, so the attributes are reset separately to
    // the current ones.
    FillConsoleOutputAttribute(impl_->output, info.wAttributes, cells, home, &written);
    SetConsoleCursorPosition(impl_->output, home);
}

bool ConsoleWindow::cursorAtLineStart() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Without a readable console the answer is true, so a caller sees no unfinished line to end.
    return !impl_->BufferInfo(info) || info.dwCursorPosition.X == 0;
}

bool ConsoleWindow::KeyAvailable() {
    if (!impl_->attached || impl_->input == INVALID_HANDLE_VALUE) return false;
    // Mouse, focus and key-release events are not keys: drop them.
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        // Peeking returns at once and leaves the record queued, so a key found here is still there
        // for ReadKey.
        if (!PeekConsoleInputW(impl_->input, &record, 1, &count) || count == 0) return false;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return true;
        // Takes out the record just peeked, which lets the loop see the one behind it.
        ReadConsoleInputW(impl_->input, &record, 1, &count);
    }
}

ConsoleKey ConsoleWindow::ReadKey() {
    ConsoleKey key;
    INPUT_RECORD record;
    DWORD count = 0;
    // ReadConsoleInputW waits while the queue is empty. Calling this after KeyAvailable returned
    // true avoids the wait and ensures that the record is a key press.
    if (!ReadConsoleInputW(impl_->input, &record, 1, &count) || count == 0 || record.EventType != KEY_EVENT) return key;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    wchar_t c = k.uChar.UnicodeChar;
    // The named keys are tested first because they carry characters too; Enter would otherwise
    // come back as the text "\r".
    if (k.wVirtualKeyCode == VK_RETURN) {
        key.kind = ConsoleKey::Kind::Enter;
    } else if (k.wVirtualKeyCode == VK_BACK) {
        key.kind = ConsoleKey::Kind::Backspace;
    } else if (k.wVirtualKeyCode == VK_ESCAPE) {
        key.kind = ConsoleKey::Kind::Escape;
    } else if (c >= 0xD800 && c < 0xDC00) {
        // Half a character has no UTF-8 form, so it is kept for the next call and this one returns
        // a key without text.
        impl_->highSurrogate = c;
    } else if (c >= 0xDC00 && c < 0xE000 && impl_->highSurrogate) {
        // The halves must be converted together: D83D followed by DE00 becomes the four bytes F0
        // 9F 98 80.
        wchar_t pair[2] = {impl_->highSurrogate, c};
        impl_->highSurrogate = 0;
        key.kind = ConsoleKey::Kind::Character;
        key.text = Utf8(pair, 2);
    } else if (c != 0) {
        key.kind = ConsoleKey::Kind::Character;
        key.text = Utf8(&c, 1);
    }
    // Keys that produce no character, such as Shift or the arrows, arrive here with the key as it
    // was default-constructed.
    return key;
}

}  // namespace Quillbase
