#pragma once
#include <vector>

#include "engine/Behaviour.h"

namespace VellumEngine::UI {

class Graphic;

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
    void Collect(Transform* t);
    float scaleFactor_ = 1;
    std::vector<Graphic*> graphics_;
};

}  // namespace VellumEngine::UI
