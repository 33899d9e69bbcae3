#pragma once
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Object.h"

namespace VellumEngine {
class GameObject;
namespace UI {
class Image;
}
}  // namespace VellumEngine

namespace Quillbase {

class ConsoleSwitch;

// The boot behaviour on the scene object "Driver": puts up the loading screen, creates the
// game log, the desktop console and the content installer, and from then on forwards the
// frame, fixed-step, late-step and pause events to the callback hub and calls "gameTick".
class Driver : public VellumEngine::Behaviour {
public:
    bool isShowFPS = false;

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnGUI() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;
    // LuaManager::kShowFPSMessage switches the frame-rate label.
    void OnMessage(const std::string& method, const std::string& argument) override;
    Driver();
    ~Driver() override;

    float fps() const { return fps_; }
    bool useConsole() const { return useConsole_; }
    ConsoleSwitch* consoleSwitch() const { return _consoleSwitch.get(); }

private:
    VellumEngine::Routine loadFirstBg();
    void initConfig();
    void initConsole();
    void initLua();

    float _lastUpdateShowTime = 0;
    float _updateShowDeltaTime = 0.5f;
    int _frameUpdate = 0;
    float fps_ = 0;
    bool useConsole_ = false;
    std::unique_ptr<ConsoleSwitch> _consoleSwitch;
    VellumEngine::Handle<VellumEngine::UI::Image> loadBg;
    VellumEngine::Handle<VellumEngine::GameObject> imgGo;
};

}  // namespace Quillbase
