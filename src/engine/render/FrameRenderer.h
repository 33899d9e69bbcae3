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

    // What draws the canvases (the UI's); the engine's own draws each canvas's images
    // over the whole screen.
    using CanvasPass = std::function<void()>;
    static void SetCanvasPass(CanvasPass pass);
};

}  // namespace VellumEngine
