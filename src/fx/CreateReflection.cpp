/*
 * Renders a mirrored view of the scene into a texture for a reflecting surface. SetUp prepares the
 * camera and the texture, and renderCam marks that it got through; until then Update only calls
 * SetUp again. Once set up, Update places the camera each frame from the mirrored camera and the
 * surface height.
 */
#include "fx/CreateReflection.h"

#include "engine/Console.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"

namespace Quillbase {

using namespace VellumEngine;

namespace {
constexpr const char* kReflectionObject = "renderCam";
}

Camera* CreateReflection::reflectionCamera() const { return renderCam.get(); }

Camera* CreateReflection::Mirrored() const { return sceneCamera ? sceneCamera.get() : Camera::main(); }

void CreateReflection::Start() { SetUp(); }

void CreateReflection::SetUp() {
    // One "renderCam" per scene: a second reflection finds and shares it.
    GameObject* holder = renderCamTrans.get();
    // The remembered object comes first, then one found by name, and a new one is made only when
    // both fail.
    if (!holder) holder = GameObject::Find(kReflectionObject);
    if (!holder) holder = GameObject::Create(kReflectionObject);
    if (!holder->GetComponent<Camera>()) holder->AddComponent<Camera>();
    renderCamTrans = holder;

    Camera* mirrored = Mirrored();
    if (!mirrored) {
        Console::Write(LogType::Warning, "Please specify a camera tag for MainCamera");
        // Leaving before renderCam is set is what makes Update try again; the holder is already
        // remembered.
        return;
    }
    // With the same parent, the local angles that Update copies mean the same rotation for both
    // cameras.
    holder->transform()->SetParent(mirrored->transform()->parent());

    Camera* camera = holder->GetComponent<Camera>();
    // Colour and field of view follow the main camera even when another one is mirrored.
    Camera* main = Camera::main() ? Camera::main() : mirrored;
    camera->backgroundColor = main->backgroundColor;
    camera->clearFlags = CameraClearFlags::Skybox;
    camera->depth = float(rCameraDepth);
    camera->fieldOfView = main->fieldOfView;
    camera->useOcclusionCulling = false;
    camera->allowHDR = false;
    camera->allowMSAA = false;
    renderCam = camera;

    rt = std::make_shared<RenderTexture>(Screen::width(), Screen::height(), 24);
    // Set together with renderCam, so Update may use it without a check once the camera exists.
    reflObj = transform();
}

void CreateReflection::Update() {
    Camera* camera = renderCam.get();
    if (!camera) {
        SetUp();
        return;
    }
    // Written each frame, so a changed rCameraMask takes effect at the next Update.
    camera->cullingMask = rCameraMask;
    camera->setTargetTexture(rt.get());
    if (auto* renderer = gameObject()->GetComponent<Renderer>(); renderer && renderer->sharedMaterial)
        renderer->sharedMaterial->SetTexture("_WaterReflect", rt);

    Camera* mirrored = Mirrored();
    if (!mirrored) return;
    Vector3 c = mirrored->transform()->position();
    Vector3 a = mirrored->transform()->localEulerAngles();
    float h = reflObj->position().y;
    Transform* t = camera->transform();
    // Mirrors the height about the surface: with the surface at 2 and the camera at 5, the result
    // is 2 - 3 = -1.
    t->setPosition({c.x, h - (c.y - h), c.z});
    // Pitch and roll change sign while the heading stays, so a camera looking 30 degrees down
    // becomes one looking 30 degrees up.
    t->setLocalEulerAngles({-a.x, a.y, -a.z});
}

// Only the settings are copied; the copy starts without camera or texture and gets them from its
// own SetUp.
std::shared_ptr<VellumEngine::Component> CreateReflection::Clone() const {
    auto copy = std::make_shared<CreateReflection>();
    copy->rCameraDepth = rCameraDepth;
    copy->rCameraMask = rCameraMask;
    copy->sceneCamera = sceneCamera;
    return copy;
}

}  // namespace Quillbase
