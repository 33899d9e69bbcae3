#pragma once
#include "engine/Math.h"

namespace VellumEngine {

class Camera;
class RenderTexture;

// Renders one camera: clears its viewport as its clear flags say, draws the renderers of
// its culling mask (opaque meshes first, then sprites and blended meshes by sorting order
// and back to front, sprites batched by material and texture), then runs its image hook
// chain, each hook reading the previous one's output, the last writing the camera's
// target.
class SceneRenderer {
public:
    // A camera rendered on request (Camera.Render): Prepare, then Draw.
    static void Render(Camera& camera);
    // What a rendering changes that scripts can observe, without drawing: the renderers in
    // view are marked seen (the visibility events) and the image hooks step their state.
    static void Prepare(Camera& camera);
    // The drawing alone.
    static void Draw(Camera& camera);

private:
    static void DrawScene(Camera& camera, RenderTexture* target, const Rect& viewport);
    static void RunImageHooks(Camera& camera, RenderTexture* target, const Rect& viewport);
};

}  // namespace VellumEngine
