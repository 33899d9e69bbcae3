#pragma once
#include "engine/Behaviour.h"

namespace Quillbase {

// The behaviour of "RestartScene": destroys the boot scene object "Driver" (and with it the
// installer, the SDK bridge and the script host) and enters "InitScene" again.
class Restart : public VellumEngine::Behaviour {
public:
    void Start() override;
};

}  // namespace Quillbase
