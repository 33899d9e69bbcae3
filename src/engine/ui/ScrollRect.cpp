#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"

namespace VellumEngine::UI {

RectTransform* ScrollRect::viewport() const {
    if (RectTransform* v = viewport_.get()) return v;
    return dynamic_cast<RectTransform*>(transform());
}

void ScrollRect::ContentBounds(float out[4]) const {
    RectTransform* c = content();
    RectTransform* v = viewport();
    Rect r = c->rect();
    Vector3 a = v->InverseTransformPoint(c->TransformPoint({r.x, r.y, 0}));
    Vector3 b = v->InverseTransformPoint(c->TransformPoint({r.x + r.width, r.y + r.height, 0}));
    out[0] = std::min(a.x, b.x), out[1] = std::min(a.y, b.y), out[2] = std::max(a.x, b.x), out[3] = std::max(a.y, b.y);
}

float ScrollRect::Normalized(int axis) const {
    if (!content() || !viewport()) return 0;
    float bounds[4];
    ContentBounds(bounds);
    Rect view = viewport()->rect();
    float viewMin = axis == 0 ? view.x : view.y;
    float viewSize = axis == 0 ? view.width : view.height;
    float contentMin = bounds[axis], contentSize = bounds[axis + 2] - bounds[axis];
    float hidden = contentSize - viewSize;
    if (hidden <= 0) return viewMin > contentMin ? 1.0f : 0.0f;
    return (viewMin - contentMin) / hidden;
}

void ScrollRect::SetNormalized(int axis, float value) {
    if (!content() || !viewport()) return;
    float bounds[4];
    ContentBounds(bounds);
    Rect view = viewport()->rect();
    float viewMin = axis == 0 ? view.x : view.y;
    float viewSize = axis == 0 ? view.width : view.height;
    float hidden = bounds[axis + 2] - bounds[axis] - viewSize;
    float wantedMin = viewMin - value * hidden;
    float shift = wantedMin - bounds[axis];
    if (std::fabs(shift) < 1e-6f) return;
    Vector2 p = content()->anchoredPosition();
    if (axis == 0) p.x += shift;
    else p.y += shift;
    content()->setAnchoredPosition(p);
    onValueChanged->Invoke({horizontalNormalizedPosition(), verticalNormalizedPosition()});
}

void ScrollRect::MoveContent(float dx, float dy) {
    RectTransform* c = content();
    if (!c || !viewport()) return;
    if (!horizontal) dx = 0;
    if (!vertical) dy = 0;
    if (dx == 0 && dy == 0) return;
    Vector2 start = c->anchoredPosition();
    c->setAnchoredPosition({start.x + dx, start.y + dy});
    // Clamp: the content may not uncover the viewport where it is larger than it.
    float bounds[4];
    ContentBounds(bounds);
    Rect view = viewport()->rect();
    auto clampShift = [](float cMin, float cMax, float vMin, float vMax) {
        if (cMax - cMin <= vMax - vMin) return vMax - cMax;  // smaller: keep it at the top/right
        if (cMin > vMin) return vMin - cMin;
        if (cMax < vMax) return vMax - cMax;
        return 0.0f;
    };
    float sx = horizontal ? clampShift(bounds[0], bounds[2], view.x, view.x + view.width) : 0;
    float sy = vertical ? clampShift(bounds[1], bounds[3], view.y, view.y + view.height) : 0;
    if (bounds[2] - bounds[0] <= view.width) sx = 0;
    if (sx != 0 || sy != 0) {
        Vector2 p = c->anchoredPosition();
        c->setAnchoredPosition({p.x + sx, p.y + sy});
    }
    if (!(c->anchoredPosition() == start))
        onValueChanged->Invoke({horizontalNormalizedPosition(), verticalNormalizedPosition()});
}

void ScrollRect::OnBeginDrag(const PointerEventPtr&) {
    if (!isActiveAndEnabled()) return;
    dragging_ = true;
    velocity = {};
}

void ScrollRect::OnDrag(const PointerEventPtr& e) {
    if (!dragging_ || !viewport()) return;
    float scale = viewport()->lossyScale().x;
    if (scale == 0) scale = 1;
    float dx = e->delta.x / scale, dy = e->delta.y / scale;
    MoveContent(dx, dy);
    float dt = Time::unscaledDeltaTime();
    if (dt > 0) velocity = {horizontal ? dx / dt : 0, vertical ? dy / dt : 0};
}

void ScrollRect::OnEndDrag(const PointerEventPtr&) { dragging_ = false; }

void ScrollRect::LateUpdate() {
    if (dragging_ || !inertia || (velocity.x == 0 && velocity.y == 0)) return;
    float dt = Time::unscaledDeltaTime();
    MoveContent(velocity.x * dt, velocity.y * dt);
    float keep = std::pow(decelerationRate, dt);
    velocity = {velocity.x * keep, velocity.y * keep};
    if (std::fabs(velocity.x) < 1) velocity.x = 0;
    if (std::fabs(velocity.y) < 1) velocity.y = 0;
}

std::shared_ptr<Component> ScrollRect::Clone() const {
    auto c = std::make_shared<ScrollRect>();
    c->horizontal = horizontal, c->vertical = vertical, c->inertia = inertia;
    c->decelerationRate = decelerationRate;
    return c;
}

}  // namespace VellumEngine::UI
