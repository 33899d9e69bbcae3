#include "engine/platform/Platform.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "engine/platform/NetworkProbe.h"

namespace VellumEngine {
namespace {
struct PlatformState {
    std::mutex mutex;
    RuntimePlatform identity = RuntimePlatform::WindowsPlayer;
    std::string persistent, data, streaming, working;
    std::optional<NetworkReachability> reachabilitySet;  // a test's value, else the machine's
    NetworkProbe machineNetwork;
};
PlatformState& State() {
    static PlatformState s;
    return s;
}
std::string Get(std::string PlatformState::*field) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.*field;
}
void Set(std::string PlatformState::*field, std::string value) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.*field = std::move(value);
}
}  // namespace

RuntimePlatform Platform::Identity() {
    std::lock_guard lock(State().mutex);
    return State().identity;
}
void Platform::SetIdentity(RuntimePlatform identity) {
    std::lock_guard lock(State().mutex);
    State().identity = identity;
}

bool Platform::IsEditor() {
    auto id = Identity();
    return id == RuntimePlatform::WindowsEditor || id == RuntimePlatform::OSXEditor;
}
bool Platform::IsMobile() {
    auto id = Identity();
    return id == RuntimePlatform::Android || id == RuntimePlatform::IPhonePlayer;
}
bool Platform::IsConsole() { return Identity() == RuntimePlatform::GameConsole; }
bool Platform::IsDesktopPlayer() { return Identity() == RuntimePlatform::WindowsPlayer; }

std::string Platform::PersistentDataPath() { return Get(&PlatformState::persistent); }
void Platform::SetPersistentDataPath(std::string p) { Set(&PlatformState::persistent, std::move(p)); }
std::string Platform::DataPath() { return Get(&PlatformState::data); }
void Platform::SetDataPath(std::string p) { Set(&PlatformState::data, std::move(p)); }
std::string Platform::StreamingAssetsPath() { return Get(&PlatformState::streaming); }
void Platform::SetStreamingAssetsPath(std::string p) { Set(&PlatformState::streaming, std::move(p)); }

std::string Platform::WorkingDirectory() {
    std::string w = Get(&PlatformState::working);
    if (!w.empty()) return w;
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}
void Platform::SetWorkingDirectory(std::string p) { Set(&PlatformState::working, std::move(p)); }

NetworkReachability Platform::Reachability() {
    {
        std::lock_guard lock(State().mutex);
        if (State().reachabilitySet) return *State().reachabilitySet;
    }
    return State().machineNetwork.Current();  // its own lock: the reading does not hold up the rest
}
void Platform::SetReachability(NetworkReachability r) {
    std::lock_guard lock(State().mutex);
    State().reachabilitySet = r;
}
void Platform::ReadReachabilityFromMachine() {
    std::lock_guard lock(State().mutex);
    State().reachabilitySet.reset();
}

}  // namespace VellumEngine
