#include "engine/Application.h"

#include <atomic>

namespace VellumEngine {

namespace {
std::atomic<bool> quitPendingFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
}  // namespace

Application::State& Application::state() {
    static State s;
    return s;
}

void Application::Quit(int code) {
    if (state().quit) return;  // the first request wins
    state().quit = true;
    state().exitCode = code;
    quitPendingFlag.store(true);
}
bool Application::quitPending() { return quitPendingFlag.load(std::memory_order_relaxed); }
void Application::NoteQuitSignal() { quitPendingFlag.store(true); }
void Application::ClearQuitPending() { quitPendingFlag.store(false); }
bool Application::quitRequested() { return state().quit; }
int Application::exitCode() { return state().exitCode; }
int Application::targetFrameRate() { return state().targetFrameRate; }
void Application::setTargetFrameRate(int fps) { state().targetFrameRate = fps; }
std::string Application::version() { return state().version; }
void Application::setVersion(std::string v) { state().version = std::move(v); }
std::string Application::productName() { return state().productName; }
void Application::setProductName(std::string name) { state().productName = std::move(name); }
bool Application::isPaused() { return state().paused; }

int QualitySettings::vSyncCount() { return Application::state().vSyncCount; }
void QualitySettings::setVSyncCount(int count) { Application::state().vSyncCount = count < 0 ? 0 : (count > 4 ? 4 : count); }

}  // namespace VellumEngine
