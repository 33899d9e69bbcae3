#include <windows.h>

#include <atomic>
#include <csignal>

#include "app/PlayerSignals.h"
#include "engine/Application.h"

namespace {
std::atomic<int> pendingSignal{0};

// Runs on a thread of its own: Ctrl+C is an interrupt, closing the console a termination.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    pendingSignal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    return TRUE;
}
}  // namespace

void PlayerSignals::Install() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void PlayerSignals::Poll() {
    if (int s = pendingSignal.exchange(0)) VellumEngine::Application::Quit(128 + s);
}
