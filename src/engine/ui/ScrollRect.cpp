#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/CloneMap.h"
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
    // A negative scale can swap the two corners, hence the min and max.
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
    // With a view from -50, 100 wide, and content from -80, 300 wide, 200 is hidden and 30 of it
    // lies before the view: 0.15.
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
    // The inverse of Normalized: in the same case a value of 0.5 wants the content's lower edge at
    // -150, a shift of -70.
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
    float bounds[4];
    ContentBounds(bounds);
    Rect view = viewport()->rect();
    // The shifts that keep the viewport covered where the content is larger; a smaller
    // content stays at the left and the top.
    auto clamp = [](float shift, float cMin, float cMax, float vMin, float vMax, bool alignMax, float& v) {
        // Content from -80 to 220 in a view from -50 to 50 may shift between -170 and 30, so a
        // request of 40 becomes 30 and ends the velocity on that axis.
        float low = vMax - cMax, high = vMin - cMin;
        if (low > high) low = high = alignMax ? vMax - cMax : vMin - cMin;
        float clamped = shift < low ? low : shift > high ? high : shift;
        if (clamped != shift) v = 0;  // stopped at an edge
        return clamped;
    };
    dx = horizontal ? clamp(dx, bounds[0], bounds[2], view.x, view.x + view.width, false, velocity.x) : 0;
    dy = vertical ? clamp(dy, bounds[1], bounds[3], view.y, view.y + view.height, true, velocity.y) : 0;
    if (dx == 0 && dy == 0) return;
    Vector2 p = c->anchoredPosition();
    c->setAnchoredPosition({p.x + dx, p.y + dy});
    onValueChanged->Invoke({horizontalNormalizedPosition(), verticalNormalizedPosition()});
}

void ScrollRect::OnBeginDrag(const PointerEventPtr&) {
    if (!isActiveAndEnabled()) return;
    dragging_ = true;
    velocity = {};
}

void ScrollRect::OnDrag(const PointerEventPtr& e) {
    if (!dragging_ || !viewport()) return;
    // Turns screen pixels into viewport units: at scale 2 a delta of 10 moves the content by 5.
    float scale = viewport()->lossyScale().x;
    if (scale == 0) scale = 1;
    float dx = e->delta.x / scale, dy = e->delta.y / scale;
    float dt = Time::unscaledDeltaTime();
    // Set before MoveContent, so that meeting an edge can still clear it. A dt of zero keeps the
    // last velocity.
    if (dt > 0) velocity = {horizontal ? dx / dt : 0, vertical ? dy / dt : 0};
    MoveContent(dx, dy);
}

void ScrollRect::OnEndDrag(const PointerEventPtr&) { dragging_ = false; }

void ScrollRect::LateUpdate() {
    if (dragging_ || !inertia || (velocity.x == 0 && velocity.y == 0)) return;
    float dt = Time::unscaledDeltaTime();
    MoveContent(velocity.x * dt, velocity.y * dt);
    // The power makes the decay independent of the frame rate: at 0.135, two steps of 0.5 s keep
    // about 0.367 each, together 0.135.
    float keep = std::pow(decelerationRate, dt);
    velocity = {velocity.x * keep, velocity.y * keep};
    // Decay alone approaches zero slowly; cutting it off lets the early return above end the
    // motion.
    if (std::fabs(velocity.x) < 1) velocity.x = 0;
    if (std::fabs(velocity.y) < 1) velocity.y = 0;
}

std::shared_ptr<Component> ScrollRect::Clone() const {
    auto c = std::make_shared<ScrollRect>();
    c->horizontal = horizontal, c->vertical = vertical, c->inertia = inertia;
    c->decelerationRate = decelerationRate;
    return c;
}

void ScrollRect::CloneReferences(Component& copy, const CloneMap& map) const {
    auto& scroll = static_cast<ScrollRect&>(copy);
    scroll.content_ = map.CopyOf(content_.get());
    scroll.viewport_ = map.CopyOf(viewport_.get());
}

}  // namespace VellumEngine::UI
