/*
 * Collects keys and touches from any thread under inputMutex and hands them to the game one frame
 * at a time. BeginFrame swaps the collected sets in; GetKeyDown and touches read them without the
 * lock, so they belong on the thread that calls BeginFrame.
 */
#include "engine/Input.h"

#include <mutex>
#include <set>

namespace VellumEngine {
namespace {
std::mutex inputMutex;
std::set<KeyCode> injected, down;
std::vector<TouchEvent> injectedTouches, frameTouches;

void InjectTouch(TouchEvent::Kind kind, float x, float y) {
    std::lock_guard lock(inputMutex);
    injectedTouches.push_back({kind, x, y});
}
}  // namespace

bool Input::GetKeyDown(KeyCode key) { return down.count(key) != 0; }

void Input::InjectKeyDown(KeyCode key) {
    std::lock_guard lock(inputMutex);
    injected.insert(key);
}

void Input::InjectTouchDown(float x, float y) { InjectTouch(TouchEvent::Kind::Down, x, y); }
void Input::InjectTouchMove(float x, float y) { InjectTouch(TouchEvent::Kind::Move, x, y); }
void Input::InjectTouchUp(float x, float y) { InjectTouch(TouchEvent::Kind::Up, x, y); }
// The next BeginFrame replaces the contents behind this reference.
const std::vector<TouchEvent>& Input::touches() { return frameTouches; }

void Input::BeginFrame() {
    std::lock_guard lock(inputMutex);
    // The swap brings back the previous frame's keys, hence the clear; a key counts as down for
    // one frame per injection.
    down.swap(injected);
    injected.clear();
    frameTouches.swap(injectedTouches);
    injectedTouches.clear();
}

}  // namespace VellumEngine
