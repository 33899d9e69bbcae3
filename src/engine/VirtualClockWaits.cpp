#include "engine/VirtualClockWaits.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Application.h"

namespace VellumEngine {

namespace {
constexpr auto kPollInterval = std::chrono::microseconds(200);

struct Sources {
    std::mutex mutex;
    std::vector<std::pair<VirtualClockWaits::Id, VirtualClockWaits::Busy>> list;
    VirtualClockWaits::Id next = 1;
};
Sources& sources() {
    static auto* s = new Sources();  // never destroyed: sources may leave during exit
    return *s;
}

// Asked under the lock, with nothing copied: a frame allocates nothing here. A source
// must not add or remove sources from inside its question.
bool AnyBusy() {
    std::lock_guard lock(sources().mutex);
    for (const auto& [id, busy] : sources().list)
        if (busy()) return true;
    return false;
}
}  // namespace

VirtualClockWaits::Id VirtualClockWaits::Add(Busy busy) {
    std::lock_guard lock(sources().mutex);
    Id id = sources().next++;
    sources().list.emplace_back(id, std::move(busy));
    return id;
}

void VirtualClockWaits::Remove(Id id) {
    std::lock_guard lock(sources().mutex);
    auto& list = sources().list;
    list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; }), list.end());
}

void VirtualClockWaits::WaitUntilIdle(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (AnyBusy() && !Application::quitPending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPollInterval);
}

}  // namespace VellumEngine
