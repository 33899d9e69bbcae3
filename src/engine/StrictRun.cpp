/*
 * Holds the strict flag and the first error in one process-wide state.
 */
#include "engine/StrictRun.h"

#include "engine/Application.h"

namespace VellumEngine {

namespace {
struct State {
    bool enabled = false;
    std::string failure;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

void StrictRun::Enable(bool on) { state().enabled = on; }
bool StrictRun::enabled() { return state().enabled; }

bool StrictRun::Fail(const std::string& error) {
    State& s = state();
    if (!s.enabled) return false;
    // An empty error gets a text, because an empty failure() means that nothing failed.
    if (s.failure.empty()) s.failure = error.empty() ? "unknown failure" : error;
    // Later failures request the quit again but keep the first error.
    Application::Quit(kExitCode);
    return true;
}

const std::string& StrictRun::failure() { return state().failure; }

}  // namespace VellumEngine
