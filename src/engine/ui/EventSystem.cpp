#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"

namespace VellumEngine::UI {
namespace {
std::vector<EventSystem*>& Registry() {
    static std::vector<EventSystem*> systems;
    return systems;
}
// Called from both OnDestroy and the destructor; the second call finds nothing left to erase.
void Unregister(EventSystem* s) {
    auto& all = Registry();
    all.erase(std::remove(all.begin(), all.end(), s), all.end());
}
// Half-open range: on a 1280 wide screen, x = 1279.5 is inside and x = 1280 is outside.
bool OnScreen(const Vector2& p) {
    return p.x >= 0 && p.y >= 0 && p.x < float(Screen::width()) && p.y < float(Screen::height());
}
}  // namespace

void EventSystem::Awake() { Registry().push_back(this); }
void EventSystem::OnDestroy() { Unregister(this); }
EventSystem::~EventSystem() { Unregister(this); }

EventSystem* EventSystem::current() {
    auto& all = Registry();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!(*it)->IsDestroyed() && (*it)->isActiveAndEnabled()) return *it;
    return nullptr;
}

void EventSystem::RaycastAll(const PointerEventData& event, std::vector<RaycastResult>& results) const {
    results.clear();
    for (GraphicRaycaster* r : GraphicRaycaster::all())
        if (!r->IsDestroyed() && r->isActiveAndEnabled()) r->Raycast(event, results);
    std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.depth > b.depth;
    });
}

RaycastResult EventSystem::FirstHit(const PointerEventData& event) const {
    RaycastAll(event, hits_);
    return hits_.empty() ? RaycastResult{} : hits_.front();
}

void EventSystem::Step() {
    const auto& touches = Input::touches();
    if (touches.empty()) return;
    Canvas::UpdateAll(false);  // rectangles and graphics as the scripts left them
    // current() is looked up again for each touch, because a handler may disable or replace the
    // system between two of them.
    for (const TouchEvent& t : touches)
        if (EventSystem* system = current()) system->Process(t);
}

void EventSystem::Process(const TouchEvent& touch) {
    Vector2 p{touch.x, touch.y};
    switch (touch.kind) {
        case TouchEvent::Kind::Down: Down(p); break;
        case TouchEvent::Kind::Move: Move(p); break;
        case TouchEvent::Kind::Up: Up(p); break;
    }
}

void EventSystem::Down(const Vector2& p) {
    if (pressed_ || !OnScreen(p)) return;
    auto e = std::make_shared<PointerEventData>();
    pointer_ = e;
    pressed_ = true;
    e->position = e->pressPosition = p;
    e->pointerCurrentRaycast = e->pointerPressRaycast = FirstHit(*e);
    e->pressEventCamera = e->pointerPressRaycast.camera;
    e->eligibleForClick = true;
    GameObject* hit = e->pointerCurrentRaycast.gameObject.get();

    GameObject* press = FindHandler<PointerDownHandler>(hit);
    if (!press) press = FindHandler<PointerClickHandler>(hit);
    float now = Time::realtimeSinceStartup();
    bool repeat = press && lastPress_.get() == press && now - lastPressTime_ < doubleClickTime;
    e->clickCount = repeat ? lastClickCount_ + 1 : 1;
    lastClickCount_ = e->clickCount;
    e->clickTime = now;
    lastPress_ = press;
    lastPressTime_ = now;

    e->pointerPress = press;
    e->rawPointerPress = hit;
    e->pointerDrag = FindHandler<DragHandler>(hit);
    Execute<PointerDownHandler>(press, [&](PointerDownHandler& h) { h.OnPointerDown(e); });
}

void EventSystem::Move(const Vector2& p) {
    if (!pressed_ || !OnScreen(p)) return;
    PointerEventPtr e = pointer_;
    // Must come before position is overwritten, since delta is measured from the previous event,
    // not from the press.
    e->delta = {p.x - e->position.x, p.y - e->position.y};
    e->position = p;
    e->pointerCurrentRaycast = FirstHit(*e);
    GameObject* drag = e->pointerDrag.get();
    if (!drag) return;
    if (!e->dragging) {
        float dx = p.x - e->pressPosition.x, dy = p.y - e->pressPosition.y;
        float threshold = float(pixelDragThreshold);
        // Compares squares to avoid a root. With a threshold of 10, a move of (6, 8) gives 100,
        // which is not below 100, so the drag starts.
        if (dx * dx + dy * dy < threshold * threshold) return;
        e->dragging = true;
        Execute<BeginDragHandler>(drag, [&](BeginDragHandler& h) { h.OnBeginDrag(e); });
        // A drag taken by another object than the press ends the press without a click.
        if (GameObject* press = e->pointerPress.get(); press && press != drag) {
            Execute<PointerUpHandler>(press, [&](PointerUpHandler& h) { h.OnPointerUp(e); });
            e->eligibleForClick = false;
            // Cleared so that Up finds no press and does not send OnPointerUp a second time.
            e->pointerPress = nullptr;
        }
    }
    Execute<DragHandler>(drag, [&](DragHandler& h) { h.OnDrag(e); });
}

void EventSystem::Up(const Vector2& p) {
    if (!pressed_) return;
    // Cleared even for a release off the screen; otherwise Down would refuse every later press.
    pressed_ = false;
    PointerEventPtr e = pointer_;
    if (OnScreen(p)) {
        e->delta = {p.x - e->position.x, p.y - e->position.y};
        e->position = p;
        e->pointerCurrentRaycast = FirstHit(*e);
    } else {
        e->pointerCurrentRaycast = {};  // released off the screen: nothing is under it
    }
    GameObject* press = e->pointerPress.get();
    Execute<PointerUpHandler>(press, [&](PointerUpHandler& h) { h.OnPointerUp(e); });
    GameObject* clickTarget = FindHandler<PointerClickHandler>(e->pointerCurrentRaycast.gameObject.get());
    // The release may land on a different child than the press, as long as both lead up to the
    // same click handler object.
    if (press && press == clickTarget && e->eligibleForClick)
        Execute<PointerClickHandler>(press, [&](PointerClickHandler& h) { h.OnPointerClick(e); });
    if (e->dragging)
        Execute<EndDragHandler>(e->pointerDrag.get(), [&](EndDragHandler& h) { h.OnEndDrag(e); });
    // Reset only after the handlers have run, so up and click handlers can still see that the
    // release ended a drag.
    e->dragging = false;
    e->eligibleForClick = false;
}

}  // namespace VellumEngine::UI
