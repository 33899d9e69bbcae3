#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "app/PlayerSignals.h"
#include "engine/Application.h"
#include "log/LogWrite.h"

namespace {
std::atomic<int> pendingSignal{0};

// Runs on a thread of its own: Ctrl+C is an interrupt, closing the console a termination.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    static std::atomic<int> received{0};
    if (received++ > 0) {  // the second one ends the process at once, with the log file on disk
        Quillbase::LogWrite::CloseForExit();
        std::_Exit(128 + signal);
    }
    VellumEngine::Application::NoteQuitSignal();
    pendingSignal = signal;
    return TRUE;
}
}  // namespace

void PlayerSignals::Install() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void PlayerSignals::Poll() {
    if (int s = pendingSignal.exchange(0)) VellumEngine::Application::Quit(128 + s);
}
