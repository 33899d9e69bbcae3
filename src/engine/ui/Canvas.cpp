#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/render/Camera.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace VellumEngine::UI {
namespace {
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> canvases;
    return canvases;
}
void Unregister(Canvas* c) {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), c), r.end());
}
}  // namespace

const std::vector<Canvas*>& Canvas::all() { return Registry(); }

void Canvas::Awake() {
    RectTransform::Of(*gameObject());
    Registry().push_back(this);
}
void Canvas::OnDestroy() { Unregister(this); }
// Also covers a canvas destroyed without OnDestroy; removing a pointer already gone does nothing.
Canvas::~Canvas() { Unregister(this); }

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (t->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

Camera* Canvas::worldCamera() const { return worldCamera_.get(); }
void Canvas::setWorldCamera(Camera* camera) { worldCamera_ = camera; }
Camera* Canvas::eventCamera() const { return eventCamera_.get(); }

Vector2 Canvas::ToScreen(const Vector3& world) const {
    Camera* camera = overlay_ ? nullptr : eventCamera_.get();
    if (!camera) return {world.x, world.y};
    Vector3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
}

void Canvas::FitToCamera(Camera& camera) {
    Rect view = camera.pixelRect();
    float w = view.width, h = view.height;
    auto* scaler = gameObject()->GetComponent<CanvasScaler>();
    scaleFactor_ = scaler ? scaler->ScaleFactor(w, h) : 1.0f;
    if (scaleFactor_ <= 0) scaleFactor_ = 1;
    float d = planeDistance > camera.nearClipPlane ? planeDistance : camera.nearClipPlane * 1.01f;
    float cx = view.x + w / 2, cy = view.y + h / 2;
    Vector3 centre = camera.ScreenToWorldPoint({cx, cy, d});
    Vector3 top = camera.ScreenToWorldPoint({cx, view.y + h, d}), bottom = camera.ScreenToWorldPoint({cx, view.y, d});
    Vector3 span = top - bottom;
    float worldHeight = std::sqrt(span.x * span.x + span.y * span.y + span.z * span.z);
    RectTransform* rt = RectTransform::Of(*gameObject());
    rt->SetRootRect({w / scaleFactor_, h / scaleFactor_}, centre, worldHeight / (h / scaleFactor_));
    rt->setRotation(camera.transform()->rotation());
}

void Canvas::Refresh() {
    Canvas* root = this;
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) root = c;
    Camera* camera = root->worldCamera_.get();
    if (camera && (camera->IsDestroyed() || !camera->isActiveAndEnabled())) camera = nullptr;
    if (root->renderMode == RenderMode::WorldSpace && !camera) camera = Camera::main();
    rootMode_ = root->renderMode;
    overlay_ = root->renderMode == RenderMode::ScreenSpaceOverlay || (root->renderMode == RenderMode::ScreenSpaceCamera && !camera);
    eventCamera_ = overlay_ ? nullptr : camera;
    if (root == this && overlay_) {
        float w = float(Screen::width()), h = float(Screen::height());
        auto* scaler = gameObject()->GetComponent<CanvasScaler>();
        scaleFactor_ = scaler ? scaler->ScaleFactor(w, h) : 1.0f;
        if (scaleFactor_ <= 0) scaleFactor_ = 1;
        RectTransform::Of(*gameObject())->SetRootRect({w / scaleFactor_, h / scaleFactor_}, {w / 2, h / 2, 0}, scaleFactor_);
    } else if (root == this && renderMode == RenderMode::ScreenSpaceCamera) {
        FitToCamera(*camera);
    } else if (root == this) {
        scaleFactor_ = 1;  // world space: the transform says it all
    } else {
        Canvas* parentCanvas = nullptr;
        for (Transform* t = transform()->parent(); t && !parentCanvas; t = t->parent())
            parentCanvas = t->gameObject()->GetComponent<Canvas>();
        scaleFactor_ = parentCanvas ? parentCanvas->scaleFactor_ : 1.0f;
    }
    graphics_.clear();
    drawSteps_.clear();
    stencilMasks_ = false;
    Collect(transform(), Clip{});
    for (size_t i = 0; i < graphics_.size(); ++i) {
        graphics_[i]->depth_ = int(i);
        graphics_[i]->UpdateScreenBounds(*this);
    }
}

namespace {
// The screen-space bounds of an element's rectangle.
Rect ScreenRectOf(const Canvas& canvas, Transform* t) {
    auto* rt = dynamic_cast<RectTransform*>(t);
    if (!rt) return {};
    Rect r = rt->rect();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int k = 0; k < 4; ++k) {
        Vector2 w = canvas.ToScreen(rt->TransformPoint({(k & 1) ? r.x + r.width : r.x, (k & 2) ? r.y + r.height : r.y, 0}));
        if (k == 0 || w.x < minX) minX = w.x;
        if (k == 0 || w.y < minY) minY = w.y;
        if (k == 0 || w.x > maxX) maxX = w.x;
        if (k == 0 || w.y > maxY) maxY = w.y;
    }
    return {minX, minY, maxX - minX, maxY - minY};
}
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}
void Narrow(bool& clipped, Rect& clip, const Rect& by) {
    clip = clipped ? Intersect(clip, by) : by;
    clipped = true;
}
}  // namespace

void Canvas::Collect(Transform* t, Clip clip) {
    GameObject* go = t->gameObject();
    if (!go->activeSelf()) return;
    if (t != transform() && go->GetComponent<Canvas>()) return;  // a nested canvas draws its own
    const Mask* mask = nullptr;
    for (const auto& c : go->components()) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (!b || b->IsDestroyed() || !b->enabled()) continue;
        if (dynamic_cast<RectMask2D*>(b)) {
            Rect r = ScreenRectOf(*this, t);
            Narrow(clip.draw, clip.drawRect, r);
            Narrow(clip.raycast, clip.raycastRect, r);
        } else if (auto* m = dynamic_cast<Mask*>(b); m && !mask) {
            mask = m;
        }
    }
    Graphic* maskGraphic = nullptr;
    for (const auto& c : go->components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || g->IsDestroyed() || !g->enabled()) continue;
        graphics_.push_back(g);
        g->drawClipped_ = clip.draw, g->drawClip_ = clip.drawRect;
        g->raycastClipped_ = clip.raycast, g->raycastClip_ = clip.raycastRect;
        if (mask && !maskGraphic) {
            maskGraphic = g;
            drawSteps_.push_back({g, CanvasDrawStep::Kind::MaskBegin, clip.stencil + 1, mask->showMaskGraphic()});
        } else {
            drawSteps_.push_back({g, CanvasDrawStep::Kind::Graphic, clip.stencil, true});
        }
    }
    if (maskGraphic) {
        stencilMasks_ = true;
        ++clip.stencil;
        Narrow(clip.raycast, clip.raycastRect, ScreenRectOf(*this, t));
    }
    for (int i = 0; i < t->childCount(); ++i) Collect(t->GetChild(i), clip);
    if (maskGraphic) drawSteps_.push_back({maskGraphic, CanvasDrawStep::Kind::MaskEnd, clip.stencil, false});
}

void Canvas::UpdateAll(bool rebuildMeshes) {
    // By index, without a copy (frames allocate nothing); a canvas made meanwhile comes last.
    auto& canvases = Registry();
    for (size_t i = 0; i < canvases.size(); ++i) {
        Canvas* c = canvases[i];
        // A skipped canvas keeps its old graphics_ list.
        if (c->IsDestroyed() || !c->isActiveAndEnabled()) continue;
        c->Refresh();
        if (rebuildMeshes)
            for (Graphic* g : c->graphics_) g->Rebuild();
    }
}

}  // namespace VellumEngine::UI
