/*
 * Creates and tears down the window, its input reader and the message handler together. The static
 * isShowWindow holds the wanted state, which ConsoleInput can change without knowing this object;
 * Update compares it with oldWindowState and closes the window once the input reader has returned.
 * Engine messages arrive through ShowMessage, which shares the cursor row with the line being
 * typed.
 */
#include "log/ConsoleSwitch.h"

#include "engine/Debug.h"
#include "engine/Input.h"
#include "log/ConsoleInput.h"
#include "log/ConsoleWindow.h"

namespace Quillbase {
using VellumEngine::Console;
using VellumEngine::Input;
using VellumEngine::KeyCode;
using VellumEngine::LogType;

bool ConsoleSwitch::isShowWindow = false;

// Defined here because the unique_ptr members need the complete window and input types, which the
// header only declares.
ConsoleSwitch::ConsoleSwitch() = default;

ConsoleSwitch::~ConsoleSwitch() { CloseConsoleWindow(); }

void ConsoleSwitch::SetIshowWindow(bool show) { isShowWindow = show; }
bool ConsoleSwitch::IsShowWindow() { return isShowWindow; }

void ConsoleSwitch::Startup() {
    SetDefaultOpen();
    VellumEngine::Debug::Log("Console Started");
}

void ConsoleSwitch::SetDefaultOpen() {
    isShowWindow = true;
    OpenConsoleWindow();
}

void ConsoleSwitch::Update() {
    if (Input::GetKeyDown(KeyCode::Tab) || Input::GetKeyDown(KeyCode::BackQuote)) {
        isShowWindow = !isShowWindow;
        if (isShowWindow) OpenConsoleWindow();
        else CloseConsoleWindow();
        // Records the toggle at once, so that the comparison below reacts only to a change made
        // after it.
        oldWindowState = isShowWindow;
    }
    if (isShowWindow && input_) input_->Update();
    // A command ("exit") asked to hide the window: close it in this same frame.
    if (isShowWindow != oldWindowState && !isShowWindow) CloseConsoleWindow();
    oldWindowState = isShowWindow;
}

void ConsoleSwitch::OpenConsoleWindow() {
    // A second call must not register another handler, which would show each message twice.
    if (console_) return;
    console_ = std::make_unique<ConsoleWindow>();
    input_ = std::make_unique<ConsoleInput>(*console_);
    console_->Initialize();
    console_->SetTitle("Test command");
    // Asked only after Initialize, as an unattached POSIX console answers false and the sink then
    // stays on.
    if (console_->sharesStandardError()) {
        sinkTakenOver_ = true;
        sinkWasEnabled_ = Console::DefaultSinkEnabled();
        Console::SetDefaultSinkEnabled(false);
    }
    input_->OnInputText = [](const std::string&) {};
    messageHandler_ = Console::AddMainThreadHandler(
        [this](const std::string& message, const std::string&, LogType type) { ShowMessage(message, type); });
}

void ConsoleSwitch::CloseConsoleWindow() {
    if (!console_) return;
    // Messages still queued for the frame's dispatch (a script that prints and quits in the
    // same frame) are shown before the window goes; with the sink off they show nowhere else.
    Console::DispatchMainThread();
    // The handler captures this object and is removed before the window it writes to is destroyed.
    Console::RemoveHandler(messageHandler_);
    messageHandler_ = 0;
    if (sinkTakenOver_) {
        Console::SetDefaultSinkEnabled(sinkWasEnabled_);
        sinkTakenOver_ = false;
    }
    console_->Shutdown();
    // The input reader holds a reference to the window, so it goes first.
    input_.reset();
    console_.reset();
}

void ConsoleSwitch::ShowMessage(const std::string& message, LogType type) {
    if (!console_) return;
    ConsoleColor color = type == LogType::Error     ? ConsoleColor::Red
                         : type == LogType::Warning ? ConsoleColor::Yellow
                                                    : ConsoleColor::White;
    // A half-typed line occupies the row: the message takes its place, and the line is drawn again
    // below.
    if (!console_->cursorAtLineStart()) console_->ClearLine();
    console_->WriteLine(message, color);  // the stack trace is not shown
    if (input_) input_->RedrawInputLine();
}

}  // namespace Quillbase
