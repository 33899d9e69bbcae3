#pragma once
#include <memory>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace VellumEngine {
class Camera;
}

namespace VellumEngine::UI {

class Graphic;
class GraphicRaycaster;

// One hit of a raycast into the UI.
struct RaycastResult {
    Handle<GameObject> gameObject;
    Handle<Graphic> graphic;
    Handle<Camera> camera;  // that the canvas is seen through; null for an overlay
    float distance = 0;     // of the canvas from that camera: overlays (0) are nearest
    int sortingOrder = 0;   // of the canvas: higher is nearer
    int depth = 0;         // draw order in the canvas: higher is nearer
    Vector2 screenPosition;
    bool isValid() const { return gameObject.get() != nullptr; }
};

// The record of one pointer action, handed to every handler of the event.
class PointerEventData {
public:
    Vector2 position;       // screen pixels from the lower-left corner
    Vector2 pressPosition;  // where the press began
    Vector2 delta;          // movement since the last event
    RaycastResult pointerCurrentRaycast, pointerPressRaycast;
    Handle<GameObject> pointerPress;     // the object that took the press (a down or click handler)
    Handle<GameObject> rawPointerPress;  // the object hit by the press
    Handle<GameObject> pointerDrag;      // the object that takes drags
    Handle<Camera> pressEventCamera;     // null for overlay canvases
    int clickCount = 0;
    float clickTime = 0;
    bool eligibleForClick = false;
    bool dragging = false;
    bool used = false;
    // The objects that this click has reached so far, handed on from one to the next: a
    // click handed on reaches each object at most once.
    std::vector<Handle<GameObject>> clickReached;
};

using PointerEventPtr = std::shared_ptr<PointerEventData>;

}  // namespace VellumEngine::UI
