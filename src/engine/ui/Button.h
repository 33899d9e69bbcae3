#pragma once
#include <memory>

#include "engine/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace VellumEngine::UI {

using ButtonClickedEvent = UIEvent<>;

// A clickable element: a click on it (or on a child without click handlers of its own)
// raises onClick while it is interactable.
class Button : public Behaviour, public PointerClickHandler {
public:
    bool interactable = true;
    std::shared_ptr<ButtonClickedEvent> onClick = std::make_shared<ButtonClickedEvent>();

    void OnPointerClick(const PointerEventPtr& e) override;

    std::shared_ptr<Component> Clone() const override {
        auto c = std::make_shared<Button>();
        c->interactable = interactable;
        return c;
    }
};

}  // namespace VellumEngine::UI
