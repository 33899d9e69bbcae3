#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"

namespace VellumEngine {
namespace {
// A function-local static exists before the first camera registers, whatever the order of static
// initialisation.
std::vector<Camera*>& Registry() {
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

Camera::Camera() { Registry().push_back(this); }
Camera::~Camera() { std::erase(Registry(), this); }

// target_ may still hold a texture that was destroyed; the camera then falls back to the screen.
RenderTexture* Camera::targetTexture() const { return target_ && !target_->IsDestroyed() ? target_.get() : nullptr; }

void Camera::setTargetTexture(RenderTexture* texture) {
    // Shares ownership, so the texture must itself be owned by a shared_ptr.
    target_ = texture ? std::static_pointer_cast<RenderTexture>(texture->shared_from_this()) : nullptr;
}

int Camera::targetWidth() const { return targetTexture() ? targetTexture()->width() : Screen::width(); }
int Camera::targetHeight() const { return targetTexture() ? targetTexture()->height() : Screen::height(); }

Rect Camera::pixelRect() const {
    float w = float(targetWidth()), h = float(targetHeight());
    // Clamps the edges, not the size: x -0.25 with width 1 on an 800 pixel target gives edges 0
    // and 0.75, hence 600 pixels.
    float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
    float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
    return {std::round(x0 * w), std::round(y0 * h), std::round((x1 - x0) * w), std::round((y1 - y0) * h)};
}

void Camera::setPixelRect(const Rect& p) {
    float w = float(targetWidth()), h = float(targetHeight());
    rect = {p.x / w, p.y / h, p.width / w, p.height / h};
}

int Camera::pixelWidth() const { return int(pixelRect().width); }
int Camera::pixelHeight() const { return int(pixelRect().height); }
float Camera::aspect() const {
    Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    Transform* t = transform();
    // Unit scale keeps the matrix rigid, which RigidInverse relies on; the object's own scale has
    // no effect on the view.
    Matrix4x4 camera = Matrix4x4::TRS(t->position(), t->rotation(), {1, 1, 1});
    // The camera looks along its +Z; GL's eye space looks along -Z.
    return Matrix4x4::Scale({1, 1, -1}) * camera.RigidInverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    float a = aspect();
    // orthographicSize is half the height: 5 at aspect 1.6 shows 16 by 10 units.
    if (orthographic)
        return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize, nearClipPlane,
                                farClipPlane);
    return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    Matrix4x4 view = worldToCameraMatrix();
    Vector4 eye = view * Vector4{world.x, world.y, world.z, 1};
    Vector4 clip = projectionMatrix() * eye;
    // Avoids dividing by zero for a point in the camera's plane. Points behind the camera still
    // get coordinates, so callers tell them by a negative z.
    float w = clip.w != 0 ? clip.w : 1;
    Rect r = pixelRect();
    return {r.x + (clip.x / w * 0.5f + 0.5f) * r.width, r.y + (clip.y / w * 0.5f + 0.5f) * r.height, -eye.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    Rect r = pixelRect();
    // Maps the viewport to -1..1: with r.x 0 and width 800, x 600 gives 0.5.
    float nx = (screen.x - r.x) / r.width * 2 - 1, ny = (screen.y - r.y) / r.height * 2 - 1;
    Vector3 eye;
    if (orthographic) {
        eye = {nx * orthographicSize * aspect(), ny * orthographicSize, screen.z};
    } else {
        // Degrees times pi / 360 is half the angle in radians: 60 degrees at distance 10 gives
        // about 5.77.
        float halfHeight = std::tan(fieldOfView * 3.14159265f / 360.0f) * screen.z;
        eye = {nx * halfHeight * aspect(), ny * halfHeight, screen.z};
    }
    Transform* t = transform();
    return Matrix4x4::TRS(t->position(), t->rotation(), {1, 1, 1}).MultiplyPoint(eye);
}

void Camera::Render() { SceneRenderer::Render(*this); }

const std::vector<Camera*>& Camera::allCameras() {
    // One list is refilled by each call, main() included, so don't call either while looping over
    // the result.
    static std::vector<Camera*> out;
    out.clear();
    for (Camera* c : Registry())
        if (c->gameObject() && !c->IsDestroyed() && c->isActiveAndEnabled()) out.push_back(c);
    // By depth, keeping the order of creation among equals; insertion, as there are few
    // cameras and a frame should not allocate.
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i; j > 0 && out[j]->depth < out[j - 1]->depth; --j) std::swap(out[j], out[j - 1]);
    return out;
}

bool Camera::DrawsInto(const RenderTexture* texture) {
    for (Camera* c : Registry())
        if (c->target_.get() == texture && c->targetTexture() && c->gameObject() && !c->IsDestroyed() && c->isActiveAndEnabled())
            return true;
    return false;
}

Camera* Camera::main() {
    for (Camera* c : allCameras())
        if (c->gameObject()->tag == "MainCamera") return c;
    return nullptr;
}

// The copy shares the target texture. Its constructor registers it, but allCameras skips it until
// it has an object.
std::shared_ptr<Component> Camera::Clone() const {
    auto c = std::make_shared<Camera>();
    c->depth = depth, c->clearFlags = clearFlags, c->backgroundColor = backgroundColor, c->cullingMask = cullingMask;
    c->orthographic = orthographic, c->orthographicSize = orthographicSize, c->fieldOfView = fieldOfView;
    c->nearClipPlane = nearClipPlane, c->farClipPlane = farClipPlane;
    c->allowHDR = allowHDR, c->allowMSAA = allowMSAA, c->useOcclusionCulling = useOcclusionCulling;
    c->rect = rect, c->target_ = target_;
    c->setEnabled(enabled());
    return c;
}

}  // namespace VellumEngine
