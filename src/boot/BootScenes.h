#pragma once

namespace Quillbase {

// The scenes and resources the boot expects: "InitScene" with the scene object "Driver",
// "RestartScene" with the restart behaviour, and the loading screen's canvas and camera.
class BootScenes {
public:
    static void Register();
    // Enters "InitScene" now (the first scene of the process).
    static void EnterInitScene();
};

}  // namespace Quillbase
