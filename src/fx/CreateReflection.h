#pragma once
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Object.h"

namespace VellumEngine {
class Camera;
class GameObject;
class RenderTexture;
class Transform;
}  // namespace VellumEngine

namespace Quillbase {

// Placed on a reflecting surface (water): keeps the camera of the scene object
// "renderCam" mirrored below the surface's height, rendering into a screen-sized texture
// that the surface's shared material reads as "_WaterReflect".
class CreateReflection : public VellumEngine::Behaviour {
public:
    int rCameraDepth = -2;  // the reflection camera's drawing order (lower draws first)
    int rCameraMask = 0;    // layers the reflection camera draws
    VellumEngine::Handle<VellumEngine::Camera> sceneCamera;  // the camera to mirror; none: the main camera

    void Start() override;
    void Update() override;
    std::shared_ptr<VellumEngine::Component> Clone() const override;

    VellumEngine::Camera* reflectionCamera() const;
    VellumEngine::RenderTexture* reflectionTexture() const { return rt.get(); }

private:
    // Finds or makes the reflection camera; leaves it unset (to try again next frame)
    // while there is no camera to mirror.
    void SetUp();
    VellumEngine::Camera* Mirrored() const;

    VellumEngine::Handle<VellumEngine::GameObject> renderCamTrans;
    VellumEngine::Handle<VellumEngine::Camera> renderCam;
    std::shared_ptr<VellumEngine::RenderTexture> rt;
    VellumEngine::Transform* reflObj = nullptr;
};

}  // namespace Quillbase
