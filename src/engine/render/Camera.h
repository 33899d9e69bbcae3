#pragma once
#include <memory>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/render/Matrix4x4.h"

namespace VellumEngine {

class RenderTexture;

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// A camera draws the renderers of its culling mask's layers into its target texture, or
// the screen, every frame in depth order, then lets its behaviours rework the image
// (the image hook). rect is the normalised viewport in the target; pixelRect the same in
// pixels.
class Camera : public Behaviour {
public:
    Camera();
    ~Camera() override;

    float depth = 0;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
    int cullingMask = -1;
    bool orthographic = false;
    float orthographicSize = 5;
    float fieldOfView = 60;
    float nearClipPlane = 0.3f, farClipPlane = 1000;
    bool allowHDR = true, allowMSAA = true, useOcclusionCulling = true;
    Rect rect{0, 0, 1, 1};

    RenderTexture* targetTexture() const;
    void setTargetTexture(RenderTexture* texture);

    // Size of the target: the target texture, else the screen.
    int targetWidth() const;
    int targetHeight() const;
    Rect pixelRect() const;
    void setPixelRect(const Rect& pixels);
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;
    // Screen points are in pixels of the target from its lower-left corner; z is the
    // distance from the camera in world units.
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;

    // Renders this camera now, image hook included.
    void Render();

    // The first enabled camera tagged "MainCamera", or null.
    static Camera* main();
    // True when an enabled camera of an active object draws into the texture.
    static bool DrawsInto(const RenderTexture* texture);
    // Enabled cameras of active objects, in depth order (valid until the next call).
    static const std::vector<Camera*>& allCameras();

    std::shared_ptr<Component> Clone() const override;

private:
    std::shared_ptr<RenderTexture> target_;
};

}  // namespace VellumEngine
