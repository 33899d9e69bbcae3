#pragma once
#include <functional>

namespace VellumEngine {

class RenderTexture;

// The frame's drawing, in the frame loop's order: the rendering step (the screen cleared,
// then every enabled camera by depth, then the canvases), and after the GUI step the GUI
// record over everything; then the visibility events of renderers that entered or left
// every camera's view, and the temporary textures idle too long are freed.
//
// A frame is drawn when its picture is wanted. With a window (or when asked to draw every
// frame, the engine's default) that is every frame. Otherwise a frame is drawn when a
// reader asked for it: a read of the screen or of a render texture that a camera draws
// into wants this frame's and the next frame's pictures, and a read that finds the last
// frame undrawn draws it there and then. What scripts observe runs every frame all the
// same, drawn or not: culling with its visibility events, the image hooks' per-frame state,
// the temporary pool's ageing.
class FrameRenderer {
public:
    static void RenderCameras();
    static void FinishFrame();

    // Draw every frame (true, the default; a window) or only the frames whose picture is
    // wanted (the headless player).
    static void SetDrawEveryFrame(bool every);
    static bool drawsEveryFrame();
    // A frame that ends the run (Application.Quit) is drawn only when its picture is
    // wanted: a screenshot at the end. Nobody would see it otherwise, and a run that quits
    // in its first frame then never starts the graphics device.
    static void SetLastFrameWanted(bool wanted);
    static bool Skips();

    // The picture of the frame now running (or of the next one, between frames) is
    // wanted, and the next frame's too.
    static void WantPicture();
    // Called before reading the screen (null) or a render texture: when a camera draws
    // into it and the last frame was not drawn, the frame's picture is drawn now. Reads
    // of a texture that a script just rendered into (a capture) change nothing.
    static void BeforeRead(RenderTexture* texture);
    // Called before a script renders a camera itself: the render textures that other
    // cameras draw into, which its scene may show, are brought up to date first.
    static void BeforeExplicitRender(const RenderTexture* target);
    // True while a frame's picture is being drawn.
    static bool drawingFrame();
    // Counts the frames that were not drawn; a render texture drawn since the last of
    // them is up to date.
    static unsigned skippedFrames();
    // Frames drawn since start (rendering phases that drew, and late draws for readers).
    static unsigned long long drawnFrames();

    // What draws the canvases (the UI's); the engine's own draws each canvas's images
    // over the whole screen.
    using CanvasPass = std::function<void()>;
    static void SetCanvasPass(CanvasPass pass);

private:
    static void DrawPicture();
};

}  // namespace VellumEngine
