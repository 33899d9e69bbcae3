#pragma once
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace VellumEngine {
class Camera;
}

namespace VellumEngine::UI {

class Graphic;

// One step of drawing a canvas: a graphic, or the graphic of a Mask writing its shape into
// the stencil (at the begin, from stencil - 1 to stencil) and erasing it again after the
// graphics inside (at the end).
struct CanvasDrawStep {
    enum class Kind { Graphic, MaskBegin, MaskEnd };
    Graphic* graphic = nullptr;
    Kind kind = Kind::Graphic;
    int stencil = 0;
    bool showMaskGraphic = true;
};

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// Root of a UI: everything below it is laid out and drawn in the canvas. A root canvas in
// screen-space overlay covers the screen: its rectangle is the screen size divided by the
// scale factor of its CanvasScaler, so that one unit inside is one pixel times that factor.
// In screen-space camera the same rectangle stands planeDistance in front of worldCamera,
// filling its view, and is drawn by that camera with the scene (without a camera it is an
// overlay). In world space the canvas lies where its transform puts it, drawn by every
// camera that sees its layer and raycast through worldCamera (else the main camera).
// Nested canvases follow their root's mode.
class Canvas : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    float planeDistance = 100;
    Camera* worldCamera() const;
    void setWorldCamera(Camera* camera);

    // The camera that draws this canvas (screen-space camera) and takes its raycasts (both
    // modes that draw through cameras); null for an overlay. As of the last Refresh.
    Camera* eventCamera() const;
    bool isOverlay() const { return overlay_; }
    // The root canvas's mode: nested canvases follow it.
    RenderMode rootRenderMode() const { return rootMode_; }
    // Screen pixels of a world point, as this canvas is seen.
    Vector2 ToScreen(const Vector3& world) const;

    float scaleFactor() const { return scaleFactor_; }
    bool isRootCanvas() const;
    // The graphics that this canvas draws (not those of canvases below it), in draw order.
    const std::vector<Graphic*>& graphics() const { return graphics_; }
    // The drawing of those graphics, masks included, in order.
    const std::vector<CanvasDrawStep>& drawSteps() const { return drawSteps_; }
    bool hasStencilMasks() const { return stencilMasks_; }

    // Fits the root rectangle to the screen and collects the graphics in draw order.
    void Refresh();
    // Every live canvas, in creation order.
    static const std::vector<Canvas*>& all();
    // Refreshes every active canvas; with rebuild, also rebuilds the dirty meshes (the step
    // before drawing).
    static void UpdateAll(bool rebuildMeshes);

    void Awake() override;
    void OnDestroy() override;
    ~Canvas() override;

    std::shared_ptr<Component> Clone() const override {
        auto c = std::make_shared<Canvas>();
        c->renderMode = renderMode;
        c->sortingOrder = sortingOrder;
        c->planeDistance = planeDistance;
        c->worldCamera_ = worldCamera_;
        return c;
    }

private:
    struct Clip {
        bool draw = false, raycast = false;
        Rect drawRect, raycastRect;
        int stencil = 0;
    };
    void Collect(Transform* t, Clip clip);
    // Places a screen-space camera canvas in front of its camera.
    void FitToCamera(Camera& camera);
    float scaleFactor_ = 1;
    Handle<Camera> worldCamera_, eventCamera_;
    bool overlay_ = true;
    RenderMode rootMode_ = RenderMode::ScreenSpaceOverlay;
    std::vector<Graphic*> graphics_;
    std::vector<CanvasDrawStep> drawSteps_;
    bool stencilMasks_ = false;
};

}  // namespace VellumEngine::UI
