#pragma once
#include <exception>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/PointerEventData.h"

namespace VellumEngine::UI {

// Turns pointer input into UI events: raycasts every canvas's raycaster, sends down, up,
// click, begin drag, drag and end drag to the handlers found on the hit object or its
// parents. The frame's event-system step runs the current event system over the pointer
// actions of the frame, in order.
class EventSystem : public Behaviour {
public:
    // The event system that handles input: the most recently created live one.
    static EventSystem* current();

    int pixelDragThreshold = 10;
    // Two presses on the same object closer than this (seconds) count up clickCount.
    float doubleClickTime = 0.3f;

    // Raycasts all raycasters; results sorted nearest first.
    void RaycastAll(const PointerEventData& event, std::vector<RaycastResult>& results) const;
    // Handles one pointer action now.
    void Process(const TouchEvent& touch);
    // The record of the current (or last) press; null before the first.
    const PointerEventPtr& pointer() const { return pointer_; }

    // The frame's step: the pointer actions of this frame, handled by the current system.
    static void Step();

    // The first object from go up its parents that has an active handler H, or null.
    template <class H>
    static GameObject* FindHandler(GameObject* go);
    // Calls every active handler H on go itself (not its parents); false when it has none.
    template <class H, class F>
    static bool Execute(GameObject* go, F&& call);

    void Awake() override;
    void OnDestroy() override;
    ~EventSystem() override;

    std::shared_ptr<Component> Clone() const override { return std::make_shared<EventSystem>(); }

private:
    void Down(const Vector2& p);
    void Move(const Vector2& p);
    void Up(const Vector2& p);
    RaycastResult FirstHit(const PointerEventData& event) const;

    PointerEventPtr pointer_;
    bool pressed_ = false;
    Handle<GameObject> lastPress_;
    float lastPressTime_ = -1000;
    int lastClickCount_ = 0;
    mutable std::vector<RaycastResult> hits_;
};

template <class H>
GameObject* EventSystem::FindHandler(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        for (const auto& c : t->gameObject()->components()) {
            if (!dynamic_cast<H*>(c.get()) || c->IsDestroyed()) continue;
            auto* b = dynamic_cast<Behaviour*>(c.get());
            if (!b || b->isActiveAndEnabled()) return t->gameObject();
        }
    }
    return nullptr;
}

template <class H, class F>
bool EventSystem::Execute(GameObject* go, F&& call) {
    if (!go || go->IsDestroyed()) return false;
    auto components = go->components();  // a handler may add or remove components
    bool any = false;
    for (const auto& c : components) {
        auto* h = dynamic_cast<H*>(c.get());
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (!h || c->IsDestroyed() || (b && !b->isActiveAndEnabled())) continue;
        any = true;
        try {
            call(*h);
        } catch (const std::exception& e) {
            Console::Write(LogType::Exception, e.what(), "a UI event handler on " + go->name());
        }
    }
    return any;
}

}  // namespace VellumEngine::UI
