#pragma once
#include <chrono>

#include "engine/Behaviour.h"

namespace Quillbase {

// The behaviour of "RestartScene": destroys the boot scene object "Driver" (and with it the
// installer, the SDK bridge and the script host) and enters "InitScene" again. Where the
// entry scripts are the only copy (the desktop), running them again unchanged would fail
// again: it waits, looking once a second, until one of them changes on disk.
class Restart : public VellumEngine::Behaviour {
public:
    static constexpr std::chrono::seconds kCheckInterval{1};

    void Start() override;
    void Update() override;

private:
    bool waiting_ = false;
    std::chrono::steady_clock::time_point nextCheck_;
};

}  // namespace Quillbase
