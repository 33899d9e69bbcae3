#include "boot/BootScenes.h"

#include "boot/Driver.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "script/Restart.h"

namespace Quillbase {

using namespace VellumEngine;

void BootScenes::Register() {
    SceneManager::Register("InitScene", [] {
        // The boot scene carries the UI's event system, as a UI scene does; it stays across
        // scene changes, and a restart finds it in place.
        if (!UI::EventSystem::current()) {
            GameObject* events = GameObject::Create("EventSystem");
            events->AddComponent<UI::EventSystem>();
            Object::DontDestroyOnLoad(events);
        }
        GameObject::Create("Driver")->AddComponent<Driver>();
    });
    SceneManager::Register("RestartScene", [] { GameObject::Create("Restart")->AddComponent<Restart>(); });

    // The loading canvas: a full-screen background image below "loadingView".
    Resources::Register("loadingView/loadingCanvas", [](GameObject& root) {
        root.AddComponent<UI::Canvas>()->sortingOrder = 1000;
        auto* scaler = root.AddComponent<UI::CanvasScaler>();
        scaler->referenceResolution = {1280, 720};
        GameObject* view = GameObject::Create("loadingView");
        view->transform()->SetParent(root.transform(), false);
        RectTransform::Of(*view)->Stretch();
        GameObject* bg = GameObject::Create("bgImg");
        bg->transform()->SetParent(view->transform(), false);
        bg->AddComponent<UI::Image>();
        RectTransform::Of(*bg)->Stretch();  // the background covers the screen
    });
    Resources::Register("loadingView/loadingCamera", [](GameObject& root) {
        // It draws over the game's cameras, so it only clears depth and sees the UI layer.
        auto* camera = root.AddComponent<Camera>();
        camera->depth = 100;
        camera->orthographic = true;
        camera->clearFlags = CameraClearFlags::Depth;
        camera->cullingMask = 1 << 5;
    });
}

void BootScenes::EnterInitScene() {
    SceneManager::LoadScene("InitScene");
    Engine::Instance().SwitchScenePending();
}

}  // namespace Quillbase
