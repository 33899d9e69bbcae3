#include "lua/EngineBindings.h"

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Platform.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/SystemInfo.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/UrlLoad.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "lua/LuaBinder.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
}

namespace QuillLua {

// A class table passed by a script (GameObject:AddComponent(VellumEngine.UI.Image)).
struct ScriptClass {
    const ClassInfo* info = nullptr;
};

template <>
struct LuaType<ScriptClass> {
    static constexpr const char* kScriptName = "class";
    static bool Check(lua_State* L, int i) { return LuaBinder::ClassOfTable(L, i) != nullptr; }
    static ScriptClass Get(lua_State* L, int i) { return {LuaBinder::ClassOfTable(L, i)}; }
};

namespace {
using namespace VellumEngine;

Component* FindComponent(const GameObject& go, const ScriptClass& cls) {
    if (!cls.info->isInstance) return nullptr;
    return go.GetComponent([&](const Component* c) { return cls.info->isInstance(c); });
}

Component* FindInChildren(const GameObject& go, const ScriptClass& cls) {
    if (!go.activeInHierarchy()) return nullptr;
    if (Component* c = FindComponent(go, cls)) return c;
    for (int i = 0; i < go.transform()->childCount(); ++i)
        if (Component* c = FindInChildren(*go.transform()->GetChild(i)->gameObject(), cls)) return c;
    return nullptr;
}

Component* AddComponentOf(GameObject& go, const ScriptClass& cls) {
    if (!cls.info->addTo) throw LuaError("AddComponent: " + cls.info->fullName + " cannot be added by scripts");
    return cls.info->addTo(go);
}

// The calling script's stack, as the stack-trace text of a console message.
std::string ScriptStack() {
    lua_State* L = CallingState::Current();
    if (!L) return {};
    luaL_traceback(L, L, nullptr, 1);
    std::string trace = lua_tostring(L, -1);
    lua_pop(L, 1);
    return trace;
}

void WriteConsole(LogType type, const LuaValue& message) { Console::Write(type, message.ToString(), ScriptStack()); }

void RegisterEnums(LuaBinder& b) {
    b.Class<RuntimePlatform>("RuntimePlatform")
        .Constant("OSXEditor", int(RuntimePlatform::OSXEditor))
        .Constant("WindowsPlayer", int(RuntimePlatform::WindowsPlayer))
        .Constant("WindowsEditor", int(RuntimePlatform::WindowsEditor))
        .Constant("IPhonePlayer", int(RuntimePlatform::IPhonePlayer))
        .Constant("Android", int(RuntimePlatform::Android))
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
    b.Class<KeyCode>("KeyCode")
        .Constant("None", 0)
        .Constant("Backspace", 8)
        .Constant("Tab", 9)
        .Constant("Return", 13)
        .Constant("Escape", 27)
        .Constant("Space", 32)
        .Constant("BackQuote", 96)
        .End();
}

void RegisterObjects(LuaBinder& b) {
    b.Class<Object>("Object")
        .Property("name", [](Object& o) { return o.name(); }, [](Object& o, std::string n) { o.setName(std::move(n)); })
        .Method("GetInstanceID", [](Object& o) { return o.GetInstanceID(); })
        .StaticMethod("Destroy", Defaults(1), [](Object* o, std::optional<float> delay) { Object::Destroy(o, delay.value_or(0)); })
        .StaticMethod("DontDestroyOnLoad", [](Object* o) { Object::DontDestroyOnLoad(o); })
        .StaticMethod("Instantiate", [](Object* original) { return Object::Instantiate(original); })
        .StaticMethod("IsNull", [](Object* o) { return o == nullptr; })
        .End();

    b.Class<GameObject, Object>("GameObject")
        .Constructor(Defaults(1), [](std::optional<std::string> name) { return GameObject::Create(name.value_or("New Game Object")); })
        .StaticMethod("Find", [](std::string name) { return GameObject::Find(name); })
        .Property("transform", [](GameObject& g) { return g.transform(); })
        .Property("activeSelf", [](GameObject& g) { return g.activeSelf(); })
        .Property("activeInHierarchy", [](GameObject& g) { return g.activeInHierarchy(); })
        .Property("tag", [](GameObject& g) { return g.tag; }, [](GameObject& g, std::string t) { g.tag = std::move(t); })
        .Property("layer", [](GameObject& g) { return g.layer; }, [](GameObject& g, int l) { g.layer = l; })
        .Property("gameObject", [](GameObject& g) { return &g; })
        .Method("SetActive", [](GameObject& g, bool active) { g.SetActive(active); })
        .Method("AddComponent", [](GameObject& g, ScriptClass cls) { return AddComponentOf(g, cls); })
        .Method("GetComponent", [](GameObject& g, ScriptClass cls) { return FindComponent(g, cls); })
        .Method("GetComponentInChildren", [](GameObject& g, ScriptClass cls) { return FindInChildren(g, cls); })
        .Method("SendMessage", Defaults(1), [](GameObject& g, std::string method, std::optional<std::string> arg) {
            g.SendMessage(method, arg.value_or(""));
        })
        .End();

    b.Class<Component, Object>("Component")
        .Property("gameObject", [](Component& c) { return c.gameObject(); })
        .Property("transform", [](Component& c) { return c.transform(); })
        .Method("GetComponent", [](Component& c, ScriptClass cls) { return FindComponent(*c.gameObject(), cls); })
        .End();

    b.Class<Transform, Component>("Transform")
        .Property("parent", [](Transform& t) { return t.parent(); }, [](Transform& t, Transform* p) { t.SetParent(p); })
        .Property("root", [](Transform& t) { return t.root(); })
        .Property("childCount", [](Transform& t) { return t.childCount(); })
        .Property("position", [](Transform& t) { return t.position(); }, [](Transform& t, Vector3 v) { t.setPosition(v); })
        .Property("localPosition", [](Transform& t) { return t.localPosition(); },
                  [](Transform& t, Vector3 v) { t.setLocalPosition(v); })
        .Property("eulerAngles", [](Transform& t) { return t.eulerAngles(); }, [](Transform& t, Vector3 v) { t.setEulerAngles(v); })
        .Property("localEulerAngles", [](Transform& t) { return t.localEulerAngles(); },
                  [](Transform& t, Vector3 v) { t.setLocalEulerAngles(v); })
        .Property("localScale", [](Transform& t) { return t.localScale(); }, [](Transform& t, Vector3 v) { t.setLocalScale(v); })
        .Method("GetChild", [](Transform& t, int i) { return t.GetChild(i); })
        .Method("Find", [](Transform& t, std::string path) { return t.Find(path); })
        .Method("SetParent", Defaults(1), [](Transform& t, Transform* p, std::optional<bool> stays) { t.SetParent(p, stays.value_or(true)); })
        .Method("GetSiblingIndex", [](Transform& t) { return t.GetSiblingIndex(); })
        .Method("TransformPoint", [](Transform& t, Vector3 v) { return t.TransformPoint(v); })
        .Method("InverseTransformPoint", [](Transform& t, Vector3 v) { return t.InverseTransformPoint(v); })
        .End();

    b.Class<Behaviour, Component>("Behaviour")
        .Property("enabled", [](Behaviour& x) { return x.enabled(); }, [](Behaviour& x, bool e) { x.setEnabled(e); })
        .Property("isActiveAndEnabled", [](Behaviour& x) { return x.isActiveAndEnabled(); })
        .End();

    b.Class<Camera, Behaviour>("Camera")
        .Field("depth", &Camera::depth)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Addable()
        .End();

    b.Class<Texture2D, Object>("Texture2D")
        .Constructor([](int w, int h) { return std::make_shared<Texture2D>(w, h); })
        .Property("width", [](Texture2D& t) { return t.width(); })
        .Property("height", [](Texture2D& t) { return t.height(); })
        .Method("GetPixel", [](Texture2D& t, int x, int y) { return t.GetPixel(x, y); })
        .Method("SetPixel", [](Texture2D& t, int x, int y, Color c) { t.SetPixel(x, y, c); })
        .Method("LoadImage", [](Texture2D& t, BytesPtr data) { return data && t.LoadImage(*data); })
        .End();

    b.Class<Sprite, Object>("Sprite")
        .StaticMethod("Create", [](std::shared_ptr<Texture2D> tex, Rect r, Vector2 pivot) { return Sprite::Create(tex, r, pivot); })
        .Property("texture", [](Sprite& s) { return s.texture; })
        .Property("rect", [](Sprite& s) { return s.rect; })
        .Property("pivot", [](Sprite& s) { return s.pivot; })
        .End();

    b.Class<Prefab, Object>("Prefab").End();
}

void RegisterServices(LuaBinder& b) {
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

    b.Class<Input>("Input").StaticMethod("GetKeyDown", [](KeyCode k) { return Input::GetKeyDown(k); }).End();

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

void RegisterSystemInfo(LuaBinder& b) {
    b.Class<SystemInfo>("SystemInfo")
        .StaticProperty("deviceModel", [] { return SystemInfo::deviceModel(); })
        .StaticProperty("operatingSystem", [] { return SystemInfo::operatingSystem(); })
        .StaticProperty("processorCount", [] { return SystemInfo::processorCount(); })
        .StaticProperty("systemMemorySize", [] { return SystemInfo::systemMemorySize(); })
        .End();
}
}  // namespace

void RegisterEngineClasses(LuaBinder& b) {
    RegisterEnums(b);
    RegisterObjects(b);
    RegisterServices(b);
}

void RegisterLazyEngineClasses(LuaBinder& b) { b.LazyClass("SystemInfo", RegisterSystemInfo); }

void RegisterEngineUIClasses(LuaBinder& b) {
    using namespace VellumEngine;
    b.Class<UI::Canvas, Behaviour>("Canvas").Field("sortingOrder", &UI::Canvas::sortingOrder).Addable().End();
    b.Class<UI::CanvasScaler, Behaviour>("CanvasScaler")
        .Field("matchWidthOrHeight", &UI::CanvasScaler::matchWidthOrHeight)
        .Field("referenceResolution", &UI::CanvasScaler::referenceResolution)
        .Addable()
        .End();
    b.Class<UI::Image, Behaviour>("Image")
        .Field("sprite", &UI::Image::sprite)
        .Field("color", &UI::Image::color)
        .Field("raycastTarget", &UI::Image::raycastTarget)
        .Addable()
        .End();
}

}  // namespace QuillLua
