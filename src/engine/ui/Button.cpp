#include "engine/ui/Button.h"

namespace VellumEngine::UI {

void Button::OnPointerClick(const PointerEventPtr&) {
    if (!interactable || !isActiveAndEnabled()) return;
    auto event = onClick;  // a listener may replace the event
    if (event) event->Invoke();
}

}  // namespace VellumEngine::UI
