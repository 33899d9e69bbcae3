#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "sdk/SdkLayer.h"

namespace Quillbase {

class LuaManager;

// The bridge to the platform's SDK layer. Calls go out with a code and a text and return a
// text at once; answers that come later reach callToVellum and go, unchanged, to the
// global script function "callToVellum". On Android the calls go to the SDK layer; every
// other platform answers from the fixed test table (winCall), delivering its answers at
// once.
class SDKManager : public VellumEngine::Behaviour {
public:
    using LayerFactory = std::function<std::unique_ptr<SdkLayer>()>;
    // The SDK layer of Android: the emulated one unless a device build installs its own.
    // An empty factory restores the emulated one.
    static void SetAndroidLayerFactory(LayerFactory factory);

    // Attaching: takes the platform's SDK layer (Android only).
    void Awake() override;
    void OnDestroy() override;
    // The SDK layer's answers, posted to this scene object.
    void OnMessage(const std::string& method, const std::string& argument) override;

    // Writes "ucall:CODE,DATA" to the console and returns the SDK layer's answer. A failure
    // of the layer reaches the caller.
    std::string ucall(int code, const std::string& data = "");
    // An answer: console line "callToVellum:" + data, then the global script function
    // "callToVellum" of the script host on this scene object, when there is one. A script
    // error in it reaches the caller.
    void callToVellum(const std::string& data);
    void showLogEnable(bool enable) { _showLog = enable; }
    bool showLog() const { return _showLog; }
    // Writes content to the console while showLog is set (not visible to the scripts).
    void log(const std::string& content);

    // The SDK layer calls go to; null where the test table answers.
    SdkLayer* layer() const { return androidJo_.get(); }

private:
    std::string winCall(int code, const std::string& data);
    void callback(int code, const std::string& data);

    bool _showLog = true;
    std::unique_ptr<SdkLayer> androidJo_;  // the layer that stands for the current activity
    VellumEngine::Handle<LuaManager> lua;
};

}  // namespace Quillbase
