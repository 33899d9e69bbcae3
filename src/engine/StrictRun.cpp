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

std::string StrictRun::failureLine() {
    const std::string& text = state().failure;
    std::string line;
    line.reserve(text.size());
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t first = text.find_first_not_of(" \t\r", start);
        if (first < end) {
            size_t last = text.find_last_not_of(" \t\r", end - 1);
            if (!line.empty()) line += " | ";
            line.append(text, first, last + 1 - first);
        }
        start = end + 1;
    }
    return line;
}

}  // namespace VellumEngine
