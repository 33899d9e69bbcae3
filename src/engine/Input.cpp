#include "engine/Input.h"

#include <bitset>
#include <mutex>
#include <utility>

namespace VellumEngine {
namespace {
constexpr size_t kKeyCount = 128;  // every KeyCode is below this

std::mutex inputMutex;
std::vector<std::pair<KeyCode, bool>> injectedKeys;  // (key, pressed) in the order they came
std::bitset<kKeyCount> held, down, up;
std::vector<TouchEvent> injectedTouches, frameTouches;

size_t IndexOf(KeyCode key) { return size_t(key) < kKeyCount ? size_t(key) : 0; }

void InjectKey(KeyCode key, bool pressed) {
    if (key == KeyCode::None || size_t(key) >= kKeyCount) return;
    std::lock_guard lock(inputMutex);
    injectedKeys.emplace_back(key, pressed);
}

void InjectTouch(TouchEvent::Kind kind, float x, float y) {
    std::lock_guard lock(inputMutex);
    injectedTouches.push_back({kind, x, y});
}
}  // namespace

bool Input::GetKey(KeyCode key) { return key != KeyCode::None && held.test(IndexOf(key)); }
bool Input::GetKeyDown(KeyCode key) { return key != KeyCode::None && down.test(IndexOf(key)); }
bool Input::GetKeyUp(KeyCode key) { return key != KeyCode::None && up.test(IndexOf(key)); }

void Input::InjectKeyDown(KeyCode key) { InjectKey(key, true); }
void Input::InjectKeyUp(KeyCode key) { InjectKey(key, false); }

void Input::InjectTouchDown(float x, float y) { InjectTouch(TouchEvent::Kind::Down, x, y); }
void Input::InjectTouchMove(float x, float y) { InjectTouch(TouchEvent::Kind::Move, x, y); }
void Input::InjectTouchUp(float x, float y) { InjectTouch(TouchEvent::Kind::Up, x, y); }
const std::vector<TouchEvent>& Input::touches() { return frameTouches; }

void Input::BeginFrame() {
    std::lock_guard lock(inputMutex);
    down.reset();
    up.reset();
    for (auto [key, pressed] : injectedKeys) {
        size_t i = IndexOf(key);
        if (pressed) {
            down.set(i);
            held.set(i);
        } else {
            up.set(i);
            held.reset(i);
        }
    }
    injectedKeys.clear();
    frameTouches.swap(injectedTouches);
    injectedTouches.clear();
}

void Input::Clear() {
    std::lock_guard lock(inputMutex);
    held.reset();
    down.reset();
    up.reset();
    injectedKeys.clear();
    injectedTouches.clear();
    frameTouches.clear();
}

}  // namespace VellumEngine
