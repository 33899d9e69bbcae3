#pragma once
#include <memory>
#include <string>

#include "engine/Console.h"

namespace Quillbase {

class ConsoleInput;
class ConsoleWindow;

// Opens, closes and feeds the desktop debug console. While open, every engine console
// message is shown in it, coloured by severity (errors red, warnings yellow, the rest
// white), above the line being typed. Tab or back-quote in the game window toggles it;
// the command "exit" closes it.
//
// The console and the engine's standard-error sink would print every message twice on
// one terminal, so while the console is open on the terminal that standard error goes
// to, the sink is switched off; closing the console puts the sink back as it was. When
// standard error goes elsewhere (a file, a pipe) the sink stays on.
//
// Driven from the frame loop: Startup once, Update every frame, CloseConsoleWindow at
// the end. Main thread only.
class ConsoleSwitch {
public:
    ConsoleSwitch();
    ~ConsoleSwitch();  // closes the window
    ConsoleSwitch(const ConsoleSwitch&) = delete;
    ConsoleSwitch& operator=(const ConsoleSwitch&) = delete;

    // Opens the window and greets with "Console Started".
    void Startup();
    // The per-frame step: toggle keys, typed keys, a close asked for by a command.
    void Update();
    void SetDefaultOpen();
    void CloseConsoleWindow();

    static void SetIshowWindow(bool show);
    static bool IsShowWindow();

    bool isOpen() const { return console_ != nullptr; }
    ConsoleWindow* console() const { return console_.get(); }
    ConsoleInput* input() const { return input_.get(); }

private:
    void OpenConsoleWindow();
    void ShowMessage(const std::string& message, VellumEngine::LogType type);

    static bool isShowWindow;
    bool oldWindowState = false;
    std::unique_ptr<ConsoleWindow> console_;
    std::unique_ptr<ConsoleInput> input_;
    VellumEngine::Console::HandlerId messageHandler_ = 0;
    bool sinkTakenOver_ = false;
    bool sinkWasEnabled_ = true;
};

}  // namespace Quillbase
