#pragma once
#include <cstdint>

#include "engine/render/Vertex.h"

namespace VellumEngine {

class Camera;
class Material;
class Texture;
struct DrawMatrices;

// Drawing in screen pixels over the cameras' output: the submission path of the canvases.
class CanvasRenderer {
public:
    // Draws indexed triangles whose positions are screen pixels from the lower-left
    // corner (z ignored) into the screen, through the material (null: the built-in
    // "UI/Default") with texture as "_MainTex" (null: the material's own).
    static void DrawScreenMesh(const Vertex* vertices, int vertexCount, const std::uint32_t* indices, int indexCount,
                               Material* material, Texture* texture);
    // A rectangle of screen pixels with a texture and a tint.
    static void DrawScreenRect(float x, float y, float width, float height, Texture* texture, const Color& color,
                               Material* material = nullptr);

    // The engine's canvas drawing: every active overlay canvas, by sorting order, draws the
    // meshes of its graphics in their order (masks clipping), over the cameras' output.
    static void DrawAll();
    // The canvases seen through a camera (screen-space camera canvases of that camera,
    // world-space canvases on a layer it sees), drawn into its target after its scene with
    // its view and projection, depth tested: called by the camera's scene drawing.
    static void DrawForCamera(Camera& camera, const DrawMatrices& matrices);
};

}  // namespace VellumEngine
