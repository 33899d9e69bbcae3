/*
 * Answers time queries from one shared state, which Engine can write as a friend; the two setters
 * here change only the fixed step and the time scale.
 */
#include "engine/Time.h"

#include <chrono>

namespace VellumEngine {


Time::State& Time::state() {
    static State s;
    return s;
}

float Time::deltaTime() { return state().inFixedStep ? state().fixedDeltaTime : state().deltaTime; }
float Time::unscaledDeltaTime() { return state().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return state().fixedDeltaTime; }
// Zero and negative steps are ignored; the previous step stays.
void Time::setFixedDeltaTime(float s) {
    if (s > 0) state().fixedDeltaTime = s;
}
float Time::time() { return float(state().time); }
float Time::timeSinceLevelLoad() { return float(state().time - state().levelLoadTime); }
// The virtual clock replaces the steady clock entirely, so both realtime getters follow it.
double Time::realtimeSinceStartupAsDouble() {
    const State& s = state();
    if (s.virtualClock) return s.virtualRealtime;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
}
float Time::realtimeSinceStartup() { return float(realtimeSinceStartupAsDouble()); }
long long Time::frameCount() { return state().frameCount; }
float Time::timeScale() { return state().timeScale; }
void Time::setTimeScale(float scale) { state().timeScale = scale < 0 ? 0 : scale; }

}  // namespace VellumEngine
