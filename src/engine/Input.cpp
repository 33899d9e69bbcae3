#include "engine/Input.h"

#include <mutex>
#include <set>

namespace VellumEngine {
namespace {
std::mutex inputMutex;
std::set<KeyCode> injected, down;
}  // namespace

bool Input::GetKeyDown(KeyCode key) { return down.count(key) != 0; }

void Input::InjectKeyDown(KeyCode key) {
    std::lock_guard lock(inputMutex);
    injected.insert(key);
}

void Input::BeginFrame() {
    std::lock_guard lock(inputMutex);
    down.swap(injected);
    injected.clear();
}

}  // namespace VellumEngine
