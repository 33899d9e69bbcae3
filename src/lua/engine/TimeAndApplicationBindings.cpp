// Time and application: the enums, Application, QualitySettings, Time, Screen,
// SceneManager, Debug, Resources, Input, UrlLoad, SystemInfo.
#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/Debug.h"
#include "engine/Input.h"
#include "engine/platform/Platform.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/platform/SystemInfo.h"
#include "engine/Time.h"
#include "engine/url/UrlLoad.h"
#include "engine/render/Texture2D.h"
#include "lua/LuaBinder.h"
#include "lua/engine/AreaBindings.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
}

namespace QuillLua {

namespace {
using namespace VellumEngine;

// The calling script's stack, as the stack-trace text of a console message.
std::string ScriptStack() {
    // With no current Lua state the result is an empty string, and the traceback call is never
    // made with a null state.
    lua_State* L = CallingState::Current();
    if (!L) return {};
    // Level 0 is the function now running and level 1 is its caller, so the trace leaves out the
    // binding itself. The null message means that no extra line stands before the trace.
    luaL_traceback(L, L, nullptr, 1);
    // The text is copied before the pop, because Lua may collect its own string once it is off the
    // stack.
    std::string trace = lua_tostring(L, -1);
    lua_pop(L, 1);
    return trace;
}

// The shared path of the four Debug methods. Each call pays for a stack trace, plain Log included.
// C++ does not fix which of the arguments is evaluated first, so the message conversion and
// ScriptStack must not depend on each other's Lua stack contents; ScriptStack pops what it pushes.
void WriteConsole(LogType type, const LuaValue& message) { Console::Write(type, message.ToString(), ScriptStack()); }
}  // namespace

void RegisterEngineEnums(LuaBinder& b) {
    b.Class<RuntimePlatform>("RuntimePlatform")
        .Constant("OSXEditor", int(RuntimePlatform::OSXEditor))
        .Constant("WindowsPlayer", int(RuntimePlatform::WindowsPlayer))
        .Constant("WindowsEditor", int(RuntimePlatform::WindowsEditor))
        .Constant("IPhonePlayer", int(RuntimePlatform::IPhonePlayer))
        .Constant("Android", int(RuntimePlatform::Android))
        .Constant("GameConsole", int(RuntimePlatform::GameConsole))
        .End();
    b.Class<NetworkReachability>("NetworkReachability")
        .Constant("NotReachable", 0)
        .Constant("ReachableViaCarrierDataNetwork", 1)
        .Constant("ReachableViaLocalAreaNetwork", 2)
        .End();
    b.Class<ScreenOrientation>("ScreenOrientation")
        .Constant("Portrait", 1)
        .Constant("PortraitUpsideDown", 2)
        .Constant("LandscapeLeft", 3)
        .Constant("LandscapeRight", 4)
        .Constant("AutoRotation", 5)
        .End();
    b.Class<SleepTimeout>("SleepTimeout").Constant("NeverSleep", -1).Constant("SystemSetting", -2).End();
    auto keys = b.Class<KeyCode>("KeyCode");
    keys.Constant("None", 0)
        .Constant("Backspace", 8)
        .Constant("Tab", 9)
        .Constant("Return", 13)
        .Constant("Escape", 27)
        .Constant("Space", 32)
        .Constant("BackQuote", 96);
    for (int digit = 0; digit <= 9; ++digit) keys.Constant("Alpha" + std::to_string(digit), int(KeyCode::Alpha0) + digit);
    for (char letter = 'A'; letter <= 'Z'; ++letter) keys.Constant(std::string(1, letter), int(KeyCode::A) + (letter - 'A'));
    keys.End();
}

void RegisterEngineTimeAndApplication(LuaBinder& b) {
    b.Class<Application>("Application")
        .StaticMethod("Quit", Defaults(1), [](std::optional<int> code) { Application::Quit(code.value_or(0)); })
        .StaticProperty("targetFrameRate", [] { return Application::targetFrameRate(); },
                        [](int fps) { Application::setTargetFrameRate(fps); })
        .StaticProperty("platform", [] { return Application::platform(); })
        .StaticProperty("isEditor", [] { return Application::isEditor(); })
        .StaticProperty("isMobilePlatform", [] { return Application::isMobilePlatform(); })
        .StaticProperty("isPaused", [] { return Application::isPaused(); })
        .StaticProperty("persistentDataPath", [] { return Application::persistentDataPath(); })
        .StaticProperty("dataPath", [] { return Application::dataPath(); })
        .StaticProperty("streamingAssetsPath", [] { return Application::streamingAssetsPath(); })
        .StaticProperty("internetReachability", [] { return Application::internetReachability(); })
        .StaticProperty("version", [] { return Application::version(); })
        .StaticProperty("productName", [] { return Application::productName(); },
                        [](std::string name) { Application::setProductName(std::move(name)); })
        .End();

    b.Class<QualitySettings>("QualitySettings")
        .StaticProperty("vSyncCount", [] { return QualitySettings::vSyncCount(); }, [](int n) { QualitySettings::setVSyncCount(n); })
        .End();

    b.Class<Time>("Time")
        .StaticProperty("deltaTime", [] { return Time::deltaTime(); })
        .StaticProperty("unscaledDeltaTime", [] { return Time::unscaledDeltaTime(); })
        .StaticProperty("fixedDeltaTime", [] { return Time::fixedDeltaTime(); }, [](float s) { Time::setFixedDeltaTime(s); })
        .StaticProperty("time", [] { return Time::time(); })
        .StaticProperty("timeSinceLevelLoad", [] { return Time::timeSinceLevelLoad(); })
        .StaticProperty("realtimeSinceStartup", [] { return Time::realtimeSinceStartup(); })
        .StaticProperty("frameCount", [] { return double(Time::frameCount()); })
        .StaticProperty("timeScale", [] { return Time::timeScale(); }, [](float s) { Time::setTimeScale(s); })
        .End();

    b.Class<Screen>("Screen")
        .StaticProperty("width", [] { return Screen::width(); })
        .StaticProperty("height", [] { return Screen::height(); })
        .StaticMethod("SetResolution", Defaults(1), [](int w, int h, std::optional<bool>) { Screen::SetResolution(w, h); })
        .StaticProperty("orientation", [] { return Screen::orientation(); },
                        [](ScreenOrientation o) { Screen::setOrientation(o); })
        .StaticProperty("autorotateToPortrait", [] { return Screen::autorotateToPortrait; },
                        [](bool v) { Screen::autorotateToPortrait = v; })
        .StaticProperty("autorotateToPortraitUpsideDown", [] { return Screen::autorotateToPortraitUpsideDown; },
                        [](bool v) { Screen::autorotateToPortraitUpsideDown = v; })
        .StaticProperty("autorotateToLandscapeLeft", [] { return Screen::autorotateToLandscapeLeft; },
                        [](bool v) { Screen::autorotateToLandscapeLeft = v; })
        .StaticProperty("autorotateToLandscapeRight", [] { return Screen::autorotateToLandscapeRight; },
                        [](bool v) { Screen::autorotateToLandscapeRight = v; })
        .StaticProperty("sleepTimeout", [] { return Screen::sleepTimeout(); }, [](int t) { Screen::setSleepTimeout(t); })
        .End();

    b.Class<SceneManager>("SceneManager")
        .StaticMethod("LoadScene", [](std::string name) { SceneManager::LoadScene(name); })
        .StaticMethod("GetActiveSceneName", [] { return SceneManager::activeSceneName(); })
        .End();

    b.Class<Debug>("Debug")
        .StaticMethod("Log", [](LuaValue m) { WriteConsole(LogType::Log, m); })
        .StaticMethod("LogWarning", [](LuaValue m) { WriteConsole(LogType::Warning, m); })
        .StaticMethod("LogError", [](LuaValue m) { WriteConsole(LogType::Error, m); })
        .StaticMethod("LogException", [](LuaValue m) { WriteConsole(LogType::Exception, m); })
        .End();

    b.Class<Resources>("Resources").StaticMethod("Load", [](std::string path) { return Resources::Load(path); }).End();

    b.Class<Input>("Input")
        .StaticMethod("GetKey", [](KeyCode k) { return Input::GetKey(k); })
        .StaticMethod("GetKeyDown", [](KeyCode k) { return Input::GetKeyDown(k); })
        .StaticMethod("GetKeyUp", [](KeyCode k) { return Input::GetKeyUp(k); })
        .StaticMethod("InjectTouchDown", [](float x, float y) { Input::InjectTouchDown(x, y); })
        .StaticMethod("InjectTouchMove", [](float x, float y) { Input::InjectTouchMove(x, y); })
        .StaticMethod("InjectTouchUp", [](float x, float y) { Input::InjectTouchUp(x, y); })
        .End();

    b.Class<UrlLoad>("UrlLoad")
        .Constructor([](std::string url) { return UrlLoad::Start(std::move(url)); })
        .Property("url", [](UrlLoad& l) { return l.url(); })
        .Property("isDone", [](UrlLoad& l) { return l.isDone(); })
        .Property("progress", [](UrlLoad& l) { return l.progress(); })
        .Property("error", [](UrlLoad& l) { return l.error(); })
        .Property("responseCode", [](UrlLoad& l) { return double(l.responseCode()); })
        .Property("text", [](UrlLoad& l) { return l.text(); })
        .Property("bytes", [](UrlLoad& l) { return l.bytes(); })
        .Property("texture", [](UrlLoad& l) { return l.texture(); })
        .Method("Dispose", [](UrlLoad& l) { l.Dispose(); })
        .End();
}

void RegisterEngineSystemInfo(LuaBinder& b) {
    // Device facts have getters and no setters. They sit in a registration function of their own,
    // so the caller can place them apart from the classes above.
    b.Class<SystemInfo>("SystemInfo")
        .StaticProperty("deviceModel", [] { return SystemInfo::deviceModel(); })
        .StaticProperty("operatingSystem", [] { return SystemInfo::operatingSystem(); })
        .StaticProperty("processorCount", [] { return SystemInfo::processorCount(); })
        .StaticProperty("systemMemorySize", [] { return SystemInfo::systemMemorySize(); })
        .StaticProperty("supportsRenderTextures", [] { return SystemInfo::supportsRenderTextures(); })
        .StaticProperty("supportsImageEffects", [] { return SystemInfo::supportsImageEffects(); })
        .StaticProperty("graphicsDeviceName", [] { return SystemInfo::graphicsDeviceName(); })
        .StaticProperty("maxTextureSize", [] { return SystemInfo::maxTextureSize(); })
        .End();
}

}  // namespace QuillLua
