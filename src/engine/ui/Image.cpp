/*
 * Narrows the quad that the base Graphic emits to one sprite's part of a texture: the base fills
 * the mesh first, then the last four vertices get new texture coordinates.
 */
#include "engine/ui/Image.h"

namespace VellumEngine::UI {

void Image::OnPopulateMesh(UIMesh& mesh) {
    Graphic::OnPopulateMesh(mesh);
    if (!sprite || !sprite->texture || sprite->texture->width() <= 0 || sprite->texture->height() <= 0) return;
    // Texture coordinates of the sprite's part of its texture.
    float tw = float(sprite->texture->width()), th = float(sprite->texture->height());
    Rect s = sprite->rect;
    // Upper left first, then clockwise; the base quad's vertices must come in that order.
    Vector2 uv[4] = {{s.x / tw, (s.y + s.height) / th},
                     {(s.x + s.width) / tw, (s.y + s.height) / th},
                     {(s.x + s.width) / tw, s.y / th},
                     {s.x / tw, s.y / th}};
    int first = mesh.vertexCount() - 4;
    for (int k = 0; k < 4; ++k) {
        UIVertex v = mesh.vertex(first + k);
        v.uv0 = uv[k];
        mesh.SetVertex(first + k, v);
    }
}

}  // namespace VellumEngine::UI
