#pragma once
#include "engine/Behaviour.h"

namespace Quillbase {

// Makes sure the scripts and resources are in the data folder, then starts the script host.
class GameManager : public VellumEngine::Behaviour {
public:
    void Awake() override;
    void OnResourceInited();
};

}  // namespace Quillbase
