/*
 * Works out where a sprite's quad lies in the world and which part of the texture it shows.
 * WorldQuad turns the pixel rectangle into world corners and texture coordinates, and GetBounds
 * takes its box from those corners.
 */
#include "engine/render/SpriteRenderer.h"

#include <algorithm>

#include "engine/Transform.h"

namespace VellumEngine {

void SpriteRenderer::WorldQuad(Vector3 corners[4], Vector2 uvs[4]) const {
    const Sprite& s = *sprite;
    // A zero or negative setting falls back to 100 to keep the division sound.
    float ppu = s.pixelsPerUnit > 0 ? s.pixelsPerUnit : 100.0f;
    float w = s.rect.width / ppu, h = s.rect.height / ppu;
    // The pivot lands on the object's origin: 200 x 100 pixels at 100 per unit with pivot (0.5, 0)
    // span x -1 to 1 and y 0 to 1.
    float x0 = -s.pivot.x * w, y0 = -s.pivot.y * h;
    Transform* t = transform();
    Matrix4x4 world = Matrix4x4::TRS(t->position(), t->rotation(), t->lossyScale());
    const Vector3 local[4] = {{x0, y0, 0}, {x0 + w, y0, 0}, {x0 + w, y0 + h, 0}, {x0, y0 + h, 0}};
    for (int i = 0; i < 4; ++i) corners[i] = world.MultiplyPoint(local[i]);
    float tw = s.texture ? float(s.texture->width()) : 1, th = s.texture ? float(s.texture->height()) : 1;
    float u0 = s.rect.x / tw, v0 = s.rect.y / th, u1 = (s.rect.x + s.rect.width) / tw, v1 = (s.rect.y + s.rect.height) / th;
    // Flipping swaps only texture coordinates, so corners and bounds stay put.
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(v0, v1);
    uvs[0] = {u0, v0}, uvs[1] = {u1, v0}, uvs[2] = {u1, v1}, uvs[3] = {u0, v1};
}

void SpriteRenderer::GetBounds(Vector3& min, Vector3& max) const {
    min = max = transform()->position();
    // WorldQuad needs a sprite; without one the bounds are a single point.
    if (!sprite) return;
    Vector3 c[4];
    Vector2 uv[4];
    WorldQuad(c, uv);
    min = max = c[0];
    for (const Vector3& p : c) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
}

std::shared_ptr<Component> SpriteRenderer::Clone() const {
    auto c = std::make_shared<SpriteRenderer>();
    CopySettingsTo(*c);
    c->sprite = sprite, c->color = color, c->flipX = flipX, c->flipY = flipY;
    return c;
}

}  // namespace VellumEngine
