#pragma once
#include <functional>

namespace VellumEngine {

// The frame's drawing, in the frame loop's order: the rendering step (the screen cleared,
// then every enabled camera by depth, then the canvases), and after the GUI step the GUI
// record over everything; then the visibility events of renderers that entered or left
// every camera's view, and the temporary textures idle too long are freed.
class FrameRenderer {
public:
    static void RenderCameras();
    static void FinishFrame();

    // A frame that ends the run (Application.Quit) is drawn only when its picture is
    // wanted: a screenshot at the end, a window. Headless, nobody would see it, and a run
    // that quits in its first frame then never starts the graphics device.
    static void SetLastFrameWanted(bool wanted);
    static bool Skips();

    // What draws the canvases (the UI's); the engine's own draws each canvas's images
    // over the whole screen.
    using CanvasPass = std::function<void()>;
    static void SetCanvasPass(CanvasPass pass);
};

}  // namespace VellumEngine
