#include "sdk/SDKManager.h"

#include <exception>

#include "engine/Console.h"
#include "engine/GameObject.h"
#include "engine/Guard.h"
#include "engine/platform/Platform.h"
#include "script/LuaManager.h"
#include "sdk/EmulatedAndroidSdk.h"
#include "sdk/SdkTestAnswers.h"

namespace Quillbase {

using VellumEngine::Console;
using VellumEngine::LogType;

namespace {
SDKManager::LayerFactory& AndroidLayerFactory() {
    // A function-local static is built at first use, so a factory can be set even during static
    // initialisation.
    static SDKManager::LayerFactory factory;
    return factory;
}
}  // namespace

void SDKManager::SetAndroidLayerFactory(LayerFactory factory) { AndroidLayerFactory() = std::move(factory); }

void SDKManager::Awake() {
    if (VellumEngine::Platform::Identity() != VellumEngine::RuntimePlatform::Android) return;
    // The factory is read here, so it must be set before the bridge awakes; a later change leaves
    // an existing layer in place.
    const LayerFactory& make = AndroidLayerFactory();
    androidJo_ = make ? make() : std::make_unique<EmulatedAndroidSdk>();
    androidJo_->Attach(gameObject()->name());
}

void SDKManager::OnDestroy() { lua.reset(); }

void SDKManager::OnMessage(const std::string& method, const std::string& argument) {
    if (method != "callToVellum") return;
    // The message mechanism delivers between the frame's steps: a script error in the
    // answer's handler is logged here, as the engine logs any failing frame event (a script
    // error as an error message with its traceback, a native failure as an exception).
    try {
        callToVellum(argument);
    } catch (...) {
        VellumEngine::ReportCurrentException("SDKManager.callToVellum");
    }
}

std::string SDKManager::ucall(int code, const std::string& data) {
    Console::Write(LogType::Log, "ucall:" + std::to_string(code) + "," + data);
    if (androidJo_) return androidJo_->vellumToAndroid(code, data);
    return winCall(code, data);
}

void SDKManager::callToVellum(const std::string& data) {
    Console::Write(LogType::Log, "callToVellum:" + data);
    if (!lua) {
        if (LuaManager* host = gameObject()->GetComponent<LuaManager>()) lua = VellumEngine::Handle<LuaManager>(host);
    }
    if (LuaManager* host = lua.get()) host->CallFunction("callToVellum", data);
}

void SDKManager::log(const std::string& content) {
    if (_showLog) Console::Write(LogType::Log, content);
}

std::string SDKManager::winCall(int code, const std::string& data) {
    SdkTestAnswers::Answer answer = SdkTestAnswers::For(code, data);
    // The script handler runs inside ucall, before the caller has its return value: ucall(201,
    // "5") first delivers {"code":"201","data":"5,5"} and then returns. A script error in the
    // handler therefore leaves through ucall.
    if (answer.deliveredData) callback(code, *answer.deliveredData);
    return answer.returned;
}

void SDKManager::callback(int code, const std::string& data) { callToVellum(SdkTestAnswers::Format(code, data)); }

}  // namespace Quillbase
