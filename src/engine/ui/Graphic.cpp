#include "engine/ui/Graphic.h"

#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/RectTransform.h"

namespace VellumEngine::UI {

void Graphic::Awake() {
    RectTransform::Of(*gameObject());
    SetVerticesDirty();
}

void Graphic::setColor(const Color& c) {
    if (c == color_) return;
    color_ = c;
    SetVerticesDirty();
}

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

Canvas* Graphic::canvas() const {
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) return c;
    return nullptr;
}

Rect Graphic::GetPixelAdjustedRect() const {
    RectTransform* rt = rectTransform();
    return rt ? rt->rect() : Rect{};
}

void Graphic::Rebuild() {
    BeforeRebuild();
    if (!verticesDirty_) return;
    verticesDirty_ = false;
    OnPopulateMesh(mesh_);
    OnMeshRebuilt();
}

void Graphic::OnPopulateMesh(UIMesh& mesh) {
    mesh.Clear();
    Rect r = GetPixelAdjustedRect();
    Color32 c = Color32::From(color_);
    UIVertex quad[4] = {{{r.x, r.y + r.height, 0}, c, {0, 1}},
                        {{r.x + r.width, r.y + r.height, 0}, c, {1, 1}},
                        {{r.x + r.width, r.y, 0}, c, {1, 0}},
                        {{r.x, r.y, 0}, c, {0, 0}}};
    mesh.AddQuad(quad);
}

bool Graphic::ContainsScreenPoint(const Vector2& p, Camera* camera) const {
    RectTransform* rt = rectTransform();
    Vector3 local;
    if (!rt || !rt->ScreenPointToLocalPoint(p, camera, local)) return false;
    Rect r = rt->rect();
    return local.x >= r.x && local.x <= r.x + r.width && local.y >= r.y && local.y <= r.y + r.height;
}

void Graphic::UpdateScreenBounds(const Canvas& canvas) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->rect();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    const float xs[2] = {r.x, r.x + r.width}, ys[2] = {r.y, r.y + r.height};
    for (int k = 0; k < 4; ++k) {
        Vector2 w = canvas.ToScreen(rt->TransformPoint({xs[k & 1], ys[k >> 1], 0}));
        if (k == 0 || w.x < minX) minX = w.x;
        if (k == 0 || w.y < minY) minY = w.y;
        if (k == 0 || w.x > maxX) maxX = w.x;
        if (k == 0 || w.y > maxY) maxY = w.y;
    }
    // A little slack: the closer test decides at the edges.
    screenBounds_ = {minX - 0.01f, minY - 0.01f, maxX - minX + 0.02f, maxY - minY + 0.02f};
}

bool Graphic::Raycast(const Vector2& screenPoint, Camera* eventCamera) const {
    if (!isActiveAndEnabled()) return false;
    // Climbs to the top of the hierarchy, past the canvas too, so a filter on any ancestor can
    // block the hit.
    for (Transform* t = transform(); t; t = t->parent()) {
        for (const auto& c : t->gameObject()->components()) {
            auto* filter = dynamic_cast<RaycastFilter*>(c.get());
            if (!filter || c->IsDestroyed()) continue;
            auto* b = dynamic_cast<Behaviour*>(c.get());
            // A filter that is not a Behaviour has no enabled state and is asked regardless.
            if (b && !b->isActiveAndEnabled()) continue;
            if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
        }
    }
    return true;
}

void Graphic::CopyGraphicTo(Graphic& other) const {
    // Written directly, without marking dirty: a newly made graphic already starts dirty.
    other.color_ = color_;
    other.raycastTarget = raycastTarget;
}

}  // namespace VellumEngine::UI
