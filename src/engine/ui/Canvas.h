#pragma once
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"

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
class Canvas : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;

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
        return c;
    }

private:
    struct Clip {
        bool draw = false, raycast = false;
        Rect drawRect, raycastRect;
        int stencil = 0;
    };
    void Collect(Transform* t, Clip clip);
    float scaleFactor_ = 1;
    std::vector<Graphic*> graphics_;
    std::vector<CanvasDrawStep> drawSteps_;
    bool stencilMasks_ = false;
};

}  // namespace VellumEngine::UI
