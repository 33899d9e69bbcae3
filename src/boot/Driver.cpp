#include "boot/Driver.h"

#include <charconv>

#include "boot/HostLuaDelegate.h"
#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/GUI.h"
#include "engine/GameObject.h"
#include "engine/platform/Platform.h"
#include "engine/Resources.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/url/UrlLoad.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "install/GameManager.h"
#include "log/ConsoleSwitch.h"
#include "log/GameLog.h"
#include "script/LuaManager.h"

namespace Quillbase {

using namespace VellumEngine;

namespace {
// The hub's current instance, or null when the scripts emptied it.
GameLib::hostLua::HostLuaDelegate* Hub() { return GameLib::hostLua::HostLuaDelegate::initstance().get(); }

// The loading screen's background when the game ships no loading picture.
constexpr Color kNoPictureBackground{0.08f, 0.08f, 0.1f, 1};

// A 32-bit float in its shortest round-trip text form ("30", "29.5").
std::string FloatText(float v) {
    // The shortest form of a float fits easily in 32 bytes, so the error code isn't checked.
    // to_chars writes no terminator, hence the string is built from the end pointer.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}
}  // namespace

void Driver::Awake() {
    // Set before anything else, because initConsole and Update both depend on it.
    useConsole_ = Platform::IsDesktopPlayer();

    Screen::setOrientation(ScreenOrientation::AutoRotation);
    Screen::autorotateToLandscapeLeft = true;
    Screen::autorotateToLandscapeRight = true;
    Screen::autorotateToPortrait = false;
    Screen::autorotateToPortraitUpsideDown = false;

    if (GameObject::Find("loadingCanvas")) {  // the boot scene was entered again after a restart
        // The canvas outlived the scene change, so this Driver builds nothing and its loadBg and
        // imgGo stay empty.
        initConfig();
        return;
    }

    if (auto canvasTemplate = Resources::Load("loadingView/loadingCanvas")) {
        GameObject* canvas = Object::Instantiate(canvasTemplate.get());
        // This is the name the test at the top of Awake looks for on the next boot.
        canvas->setName("loadingCanvas");
        Object::DontDestroyOnLoad(canvas);
        if (Transform* bg = canvas->transform()->Find("loadingView/bgImg")) {
            imgGo = bg->gameObject();
            loadBg = bg->gameObject()->GetComponent<UI::Image>();
        }
        if (auto* scaler = canvas->GetComponent<UI::CanvasScaler>()) {
            // The casts avoid integer division, which would make 1280 / 720 equal 1. At 1280x720
            // the ratio just meets the 16:9 limit and gives 1; 1024x768 is about 1.33 and gives 0.
            float aspect = float(Screen::width()) / float(Screen::height());
            scaler->matchWidthOrHeight = aspect >= 1.7777778f ? 1.0f : 0.0f;
        }
        // Hidden until loadFirstBg has given the image its sprite.
        if (imgGo) imgGo->SetActive(false);
    }

    if (!GameObject::Find("loadingCamera")) {
        if (auto cameraTemplate = Resources::Load("loadingView/loadingCamera")) {
            GameObject* camera = Object::Instantiate(cameraTemplate.get());
            camera->setName("loadingCamera");
            Object::DontDestroyOnLoad(camera);
        }
    }
    // The rest of the boot hangs on this routine: initConfig runs at its end, after the background
    // has loaded or failed.
    StartRoutine(loadFirstBg());
}

Routine Driver::loadFirstBg() {
    std::string url = Platform::StreamingAssetsPath() + "/loading1.jpg";
    if (Platform::Identity() == RuntimePlatform::IPhonePlayer) url = "file://" + url;
    auto load = UrlLoad::Start(url);
    co_await WaitForUrl{load};
    // The sprite is made from the loaded picture; without one (no file, or not a picture)
    // from a plain dark texture rather than the engine's checkered placeholder, said once.
    auto texture = std::make_shared<Texture2D>(2, 2);
    if (!load->error().empty() || !load->bytes() || !texture->LoadImage(*load->bytes())) {
        std::string reason = load->error().empty() ? "not a picture" : load->error();
        Console::Write(LogType::Log, "No loading picture at " + url + " (" + reason + "): the loading screen shows a dark background");
        texture = std::make_shared<Texture2D>(1, 1, TextureFormat::RGB24);
        texture->SetPixel(0, 0, kNoPictureBackground);
    }
    auto sprite = Sprite::Create(texture, Rect{0, 0, float(texture->width()), float(texture->height())}, Vector2{0, 0});
    if (UI::Image* image = loadBg.get()) image->sprite = sprite;
    if (GameObject* go = imgGo.get()) go->SetActive(true);
    initConfig();
}

void Driver::initConfig() {
    // A new boot (after a restart too) replaces the game log; the old one closes first.
    GameLog::CreateInstance(LogOutputWay::ALL);
    initConsole();
    initLua();
}

void Driver::initConsole() {
    if (!useConsole_) return;
    _consoleSwitch = std::make_unique<ConsoleSwitch>();
    _consoleSwitch->Startup();
}

// The GameManager sits on the Driver's own object and so shares its lifetime.
void Driver::initLua() { gameObject()->AddComponent<GameManager>(); }

void Driver::Start() { _lastUpdateShowTime = Time::realtimeSinceStartup(); }

void Driver::Update() {
    float frameTime = Time::deltaTime();
    // The hub's tick runs before the global "gameTick", with the same frame time.
    if (auto* hub = Hub()) hub->setHost2LuaTickCallBack(frameTime);
    if (LuaManager* host = LuaManager::instance.get()) host->CallFunction("gameTick", frameTime);
    if (useConsole_ && _consoleSwitch) _consoleSwitch->Update();
    if (!isShowFPS) return;
    ++_frameUpdate;
    // The rate is averaged over at least half a second, so the divisor below can't be zero: 15
    // frames in 0.5 s show as 30.
    if (Time::realtimeSinceStartup() - _lastUpdateShowTime < _updateShowDeltaTime) return;
    fps_ = float(_frameUpdate) / (Time::realtimeSinceStartup() - _lastUpdateShowTime);
    _frameUpdate = 0;
    _lastUpdateShowTime = Time::realtimeSinceStartup();
}

void Driver::FixedUpdate() {
    if (auto* hub = Hub()) hub->setHost2LuaFixedCallBack(Time::fixedDeltaTime());
}

void Driver::LateUpdate() {
    if (auto* hub = Hub()) hub->setHost2LuaLateCallBack(Time::deltaTime());
}

void Driver::OnGUI() {
    if (!isShowFPS) return;
    GUIStyle style;  // made afresh for every drawing
    style.fontSize = 32;
    style.normal.textColor = Color{0, 0, 0, 1};
    GUI::Label(Rect{0, 0, 100, 100}, "FPS: " + FloatText(fps_), style);
}

void Driver::OnMessage(const std::string& method, const std::string& argument) {
    // Only the exact text "true" turns the label on; another argument turns it off, and other
    // messages are ignored.
    if (method == LuaManager::kShowFPSMessage) isShowFPS = argument == "true";
}

void Driver::OnApplicationPause(bool paused) {
    if (auto* hub = Hub()) hub->setHost2LuaAppPauseCallBack(paused);
}

void Driver::OnDestroy() {
    if (_consoleSwitch) _consoleSwitch->CloseConsoleWindow();
}

// Constructor and destructor are defined here because ConsoleSwitch is only forward-declared in
// the header, and the unique_ptr member needs the complete type to delete it.
Driver::Driver() = default;
Driver::~Driver() = default;

}  // namespace Quillbase
