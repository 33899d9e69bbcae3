#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace Quillbase {

// Foreground colours of the console, in the Windows console's numbering.
enum class ConsoleColor { Green = 10, Red = 12, Yellow = 14, White = 15 };

// One key read from the console.
struct ConsoleKey {
    enum class Kind { Enter, Backspace, Escape, Character, Other };
    Kind kind = Kind::Other;
    std::string text;  // the typed character, UTF-8, for Kind::Character
};

// The operating system's text console of the desktop player. On Windows it attaches to
// the parent process's console or allocates one and points standard output at it. On
// Linux and other POSIX systems it is the process's controlling terminal: keys are read
// without echo and without waiting (the terminal's previous mode is restored on
// Shutdown, at process exit, and when a signal ends the process, a fault included), colours
// are ANSI escapes, and standard output and standard error are left where they are.
class ConsoleWindow {
public:
    ConsoleWindow();
    ~ConsoleWindow();  // shuts down
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    // Attaches. On failure writes the info message "Couldn't redirect output:" + the
    // reason to the engine console and returns false; the window then shows nothing.
    bool Initialize();
    void Shutdown();
    void SetTitle(std::string_view title);

    // For a process that ends at once from a signal handler: gives the terminal back its
    // mode. Async-signal-safe.
    static void RestoreTerminalForExit();

    bool attached() const;
    // True when standard error ends up on this same console, so that whatever the engine
    // console prints there would show twice.
    bool sharesStandardError() const;

    void Write(std::string_view text, ConsoleColor color);
    void WriteLine(std::string_view text, ConsoleColor color);
    // Blanks the row of the cursor and puts the cursor at its start.
    void ClearLine();
    void ClearScreen();
    bool cursorAtLineStart() const;

    bool KeyAvailable();
    ConsoleKey ReadKey();  // only after KeyAvailable() said yes

    struct Impl;  // the platform's state

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Quillbase
