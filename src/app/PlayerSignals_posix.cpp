#include <csignal>

#include "app/PlayerSignals.h"
#include "engine/Application.h"
#include "engine/Engine.h"

namespace {
volatile std::sig_atomic_t pendingSignal = 0;
void OnSignal(int signal) { pendingSignal = signal; }
}  // namespace

void PlayerSignals::Install() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnSignal);
    std::signal(SIGUSR2, OnSignal);
}

void PlayerSignals::Poll() {
    int s = pendingSignal;
    if (!s) return;
    pendingSignal = 0;
    if (s == SIGINT || s == SIGTERM) VellumEngine::Application::Quit(128 + s);
    else VellumEngine::Engine::Instance().SetPaused(s == SIGUSR1);
}
