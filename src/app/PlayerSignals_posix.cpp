#include <csignal>
#include <cstdlib>

#include "app/PlayerSignals.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "log/ConsoleWindow.h"
#include "log/LogWrite.h"

namespace {
volatile std::sig_atomic_t pendingQuit = 0;   // the interrupt or terminate signal not yet acted on
volatile std::sig_atomic_t pendingPause = 0;  // SIGUSR1 or SIGUSR2 not yet acted on
volatile std::sig_atomic_t quitSignals = 0;

void OnSignal(int signal) {
    if (signal == SIGINT || signal == SIGTERM) {
        // A second one ends a process that does not reach the end of its frame (a script
        // in an endless loop) at once, with the log file on disk.
        const int earlier = quitSignals;
        quitSignals = earlier + 1;
        if (earlier > 0) {
            Quillbase::LogWrite::CloseForExit();
            Quillbase::ConsoleWindow::RestoreTerminalForExit();
            std::_Exit(128 + signal);
        }
        VellumEngine::Application::NoteQuitSignal();  // transfers that block the frame stop now
        pendingQuit = signal;
    } else {
        pendingPause = signal;  // kept apart from a quit, so that neither hides the other
    }
}
}  // namespace

void PlayerSignals::Install() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnSignal);
    std::signal(SIGUSR2, OnSignal);
}

void PlayerSignals::Poll() {
    if (int s = pendingQuit) {
        pendingQuit = 0;
        VellumEngine::Application::Quit(128 + s);
    }
    if (int s = pendingPause) {
        pendingPause = 0;
        VellumEngine::Engine::Instance().SetPaused(s == SIGUSR1);
    }
}
