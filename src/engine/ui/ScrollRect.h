#pragma once
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"

namespace VellumEngine::UI {

// Lets the user drag a content rectangle inside a viewport, kept within the viewport's
// bounds, with inertia after the drag. Normalized positions run from 0 (left, bottom) to
// 1 (right, top).
class ScrollRect : public Behaviour, public BeginDragHandler, public DragHandler, public EndDragHandler {
public:
    bool horizontal = true, vertical = true, inertia = true;
    float decelerationRate = 0.135f;  // velocity left after one second
    Vector2 velocity;
    std::shared_ptr<UIEvent<Vector2>> onValueChanged = std::make_shared<UIEvent<Vector2>>();

    RectTransform* content() const { return content_.get(); }
    void setContent(RectTransform* c) { content_ = c; }
    // The viewport: the one set, else this element's own rectangle.
    RectTransform* viewport() const;
    void setViewport(RectTransform* v) { viewport_ = v; }

    float horizontalNormalizedPosition() const { return Normalized(0); }
    float verticalNormalizedPosition() const { return Normalized(1); }
    void setHorizontalNormalizedPosition(float v) { SetNormalized(0, v); }
    void setVerticalNormalizedPosition(float v) { SetNormalized(1, v); }
    bool dragging() const { return dragging_; }

    void OnBeginDrag(const PointerEventPtr& e) override;
    void OnDrag(const PointerEventPtr& e) override;
    void OnEndDrag(const PointerEventPtr& e) override;
    void LateUpdate() override;

    std::shared_ptr<Component> Clone() const override;
    void CloneReferences(Component& copy, const CloneMap& map) const override;

private:
    // Content bounds in the viewport's coordinates: min x, min y, max x, max y.
    void ContentBounds(float out[4]) const;
    float Normalized(int axis) const;
    void SetNormalized(int axis, float value);
    // Moves the content by a distance in viewport units along the enabled axes, clamped.
    void MoveContent(float dx, float dy);

    Handle<RectTransform> content_, viewport_;
    bool dragging_ = false;
};

}  // namespace VellumEngine::UI
