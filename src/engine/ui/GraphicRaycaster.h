#pragma once
#include <vector>

#include "engine/Behaviour.h"
#include "engine/ui/PointerEventData.h"

namespace VellumEngine::UI {

class Canvas;

// Finds the graphics of its canvas under a pointer. One per canvas.
class GraphicRaycaster : public Behaviour {
public:
    // Appends the hits (unsorted; the event system sorts all raycasters' hits together).
    void Raycast(const PointerEventData& event, std::vector<RaycastResult>& results) const;
    Canvas* canvas() const;

    static const std::vector<GraphicRaycaster*>& all();

    void Awake() override;
    void OnDestroy() override;
    ~GraphicRaycaster() override;

    std::shared_ptr<Component> Clone() const override { return std::make_shared<GraphicRaycaster>(); }
};

}  // namespace VellumEngine::UI
