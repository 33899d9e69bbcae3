#pragma once
#include <cstdint>

#include "engine/render/Vertex.h"

namespace VellumEngine {

class Material;
class Texture;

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
    // meshes of its graphics in their order, over the cameras' output.
    static void DrawAll();
};

}  // namespace VellumEngine
