#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace VellumEngine::UI {
namespace {
std::vector<GraphicRaycaster*>& Registry() {
    static std::vector<GraphicRaycaster*> raycasters;
    return raycasters;
}
void Unregister(GraphicRaycaster* r) {
    auto& all = Registry();
    all.erase(std::remove(all.begin(), all.end(), r), all.end());
}
}  // namespace

const std::vector<GraphicRaycaster*>& GraphicRaycaster::all() { return Registry(); }
void GraphicRaycaster::Awake() { Registry().push_back(this); }
void GraphicRaycaster::OnDestroy() { Unregister(this); }
GraphicRaycaster::~GraphicRaycaster() { Unregister(this); }

Canvas* GraphicRaycaster::canvas() const { return gameObject()->GetComponent<Canvas>(); }

void GraphicRaycaster::Raycast(const PointerEventData& event, std::vector<RaycastResult>& results) const {
    Canvas* c = canvas();
    if (!c || !c->isActiveAndEnabled()) return;
    const Vector2& p = event.position;
    if (p.x < 0 || p.y < 0 || p.x >= float(Screen::width()) || p.y >= float(Screen::height())) return;
    // A canvas drawn through a camera is hit through it, inside its view only.
    Camera* camera = c->isOverlay() ? nullptr : c->eventCamera();
    float distance = 0;
    if (!c->isOverlay()) {
        if (!camera) return;
        Rect view = camera->pixelRect();
        if (p.x < view.x || p.y < view.y || p.x >= view.x + view.width || p.y >= view.y + view.height) return;
        distance = std::max(1e-6f, camera->WorldToScreenPoint(c->transform()->position()).z);
    }
    for (Graphic* g : c->graphics()) {
        if (g->IsDestroyed() || !g->raycastTarget || g->depth() < 0 || !g->MayContain(p)) continue;
        if (!g->InsideMasks(p) || !g->ContainsScreenPoint(p, camera) || !g->Raycast(p, camera)) continue;
        RaycastResult r;
        r.gameObject = g->gameObject();
        r.graphic = g;
        r.camera = camera;
        r.distance = distance;
        r.sortingOrder = c->sortingOrder;
        r.depth = g->depth();
        r.screenPosition = p;
        results.push_back(std::move(r));
    }
}

}  // namespace VellumEngine::UI
