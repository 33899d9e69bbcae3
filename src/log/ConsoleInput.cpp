/*
 * Turns one key a call into an edit of inputString and a redraw of the row. A finished line is run
 * as a command, echoed, cleared and then passed to OnInputText. Closing is only requested through
 * ConsoleSwitch's flag, since destroying the window here would also destroy this object in the
 * middle of Update.
 */
#include "log/ConsoleInput.h"

#include <algorithm>
#include <cctype>

#include "engine/Debug.h"
#include "log/ConsoleSwitch.h"
#include "log/ConsoleWindow.h"

namespace Quillbase {

ConsoleInput::ConsoleInput(ConsoleWindow& window) : window_(window) {}

void ConsoleInput::Update() {
    if (!window_.KeyAvailable()) return;
    VellumEngine::Debug::Log("in put update");
    ConsoleKey key = window_.ReadKey();
    switch (key.kind) {
        case ConsoleKey::Kind::Enter: {
            std::string line = inputString;
            try {
                ClearLine();
                RunCommand(line);
                // Echoed after the command has run, so that "clear" does not wipe its own echo.
                window_.WriteLine("> " + line, ConsoleColor::Green);
            } catch (...) {
                // A console that cannot be written must not stop the frame.
            }
            inputString.clear();
            if (OnInputText) OnInputText(line);
            break;
        }
        case ConsoleKey::Kind::Backspace:
            if (!inputString.empty()) {
                // Drop one whole character: its UTF-8 continuation bytes go with it.
                size_t cut = inputString.size() - 1;
                while (cut > 0 && (static_cast<unsigned char>(inputString[cut]) & 0xC0) == 0x80) --cut;
                // With "aé" the last byte is a continuation byte, so cut goes from 2 to 1 and "a"
                // remains.
                inputString.erase(cut);
            }
            RedrawInputLine();
            break;
        case ConsoleKey::Kind::Escape:
            ClearLine();
            inputString.clear();
            break;
        case ConsoleKey::Kind::Character:
            inputString += key.text;
            RedrawInputLine();
            break;
        case ConsoleKey::Kind::Other:
            break;
    }
}

void ConsoleInput::RunCommand(const std::string& line) {
    std::string command = line;
    std::transform(command.begin(), command.end(), command.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // The whole line has to match: "clear " with a trailing space is not a command.
    if (command == "clear") window_.ClearScreen();
    else if (command == "exit") ConsoleSwitch::SetIshowWindow(false);
}

void ConsoleInput::ClearLine() { window_.ClearLine(); }

void ConsoleInput::RedrawInputLine() {
    // The row is blanked before the full line is drawn again, so a shortened line leaves no old
    // characters behind.
    if (!window_.cursorAtLineStart()) ClearLine();
    if (!inputString.empty()) window_.Write(inputString, ConsoleColor::Green);
}

}  // namespace Quillbase
