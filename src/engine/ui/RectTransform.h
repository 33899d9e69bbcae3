#pragma once
#include "engine/Math.h"
#include "engine/Transform.h"

namespace VellumEngine {

class Camera;

class GameObject;

// The transform of a UI element: a rectangle placed by anchors in its parent's rectangle.
// The element's size is the parent's size times (anchorMax - anchorMin) plus sizeDelta;
// anchoredPosition places the pivot relative to the anchors. Changes apply at once, to the
// element and to the rect transforms below it; behaviours of an element whose rectangle
// changed hear of it once per change (Behaviour::OnRectTransformDimensionsChange).
class RectTransform : public Transform {
public:
    // The local point of the element's plane under a screen point: straight below it for
    // an overlay (camera null), else where the camera's ray through it meets the plane.
    // False when the ray runs along the plane.
    bool ScreenPointToLocalPoint(const Vector2& screen, Camera* camera, Vector3& local) const;
    // The element's rect transform, put in place of its plain transform when it has none.
    static RectTransform* Of(GameObject& gameObject);

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void setAnchorMin(const Vector2& v);
    void setAnchorMax(const Vector2& v);
    void setPivot(const Vector2& v);
    void setAnchoredPosition(const Vector2& v);
    void setSizeDelta(const Vector2& v);
    // Stretches over the whole parent rectangle (anchors 0..1, no size delta, centred).
    void Stretch();

    // The rectangle in local coordinates: x and y are its lower-left corner relative to the pivot.
    Rect rect() const { return rect_; }

    void setLocalPosition(const Vector3& p) override;

    // Recomputes the rectangle and the local position from the parent's rectangle.
    void Apply();
    // Fixes the rectangle of a root element (a canvas) directly.
    void SetRootRect(const Vector2& size, const Vector3& position, float scale);

    void CopyInto(GameObject& copy) const override;

protected:
    void OnParentChanged() override { Apply(); }

private:
    Rect ParentRect() const;

    Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_, sizeDelta_{100, 100};
    Rect rect_{-50, -50, 100, 100};
};

}  // namespace VellumEngine
