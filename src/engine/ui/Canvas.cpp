/*
 * Keeps a registry of canvases and, for each active one, works out its scale and the ordered list
 * of graphics it draws. UpdateAll runs Refresh on each, which sizes a root canvas to the screen,
 * gathers the graphics through Collect and numbers them; meshes are rebuilt only after that, and
 * only on request.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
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

void Canvas::Refresh() {
    if (isRootCanvas()) {
        float w = float(Screen::width()), h = float(Screen::height());
        auto* scaler = gameObject()->GetComponent<CanvasScaler>();
        scaleFactor_ = scaler ? scaler->ScaleFactor(w, h) : 1.0f;
        // The screen size is divided by this below, so it must be above zero.
        if (scaleFactor_ <= 0) scaleFactor_ = 1;
        // At 1920 x 1080 with scale 2 the root is 960 x 540 units, centred on pixel (960, 540).
        RectTransform::Of(*gameObject())->SetRootRect({w / scaleFactor_, h / scaleFactor_}, {w / 2, h / 2, 0}, scaleFactor_);
    } else {
        Canvas* parentCanvas = nullptr;
        for (Transform* t = transform()->parent(); t && !parentCanvas; t = t->parent())
            parentCanvas = t->gameObject()->GetComponent<Canvas>();
        // Takes the scale the nearest canvas above stored at its last Refresh.
        scaleFactor_ = parentCanvas ? parentCanvas->scaleFactor_ : 1.0f;
    }
    graphics_.clear();
    Collect(transform());
    for (size_t i = 0; i < graphics_.size(); ++i) {
        graphics_[i]->depth_ = int(i);
        graphics_[i]->UpdateScreenBounds();
    }
}

void Canvas::Collect(Transform* t) {
    GameObject* go = t->gameObject();
    // Skips the whole subtree, not just this object.
    if (!go->activeSelf()) return;
    if (t != transform() && go->GetComponent<Canvas>()) return;  // a nested canvas draws its own
    // An object's own graphics come before its children's, so depth_ rises from parent to child
    // and from earlier to later siblings.
    for (const auto& c : go->components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && !g->IsDestroyed() && g->enabled()) graphics_.push_back(g);
    for (int i = 0; i < t->childCount(); ++i) Collect(t->GetChild(i));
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
