#pragma once
#include <memory>

#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace VellumEngine {

// Draws a sprite as a quad in the object's XY plane, tinted by color; sprites are drawn
// after the opaque geometry, by sortingOrder, then back to front. Without a material it
// uses the built-in "Sprites/Default".
class SpriteRenderer : public Renderer {
public:
    std::shared_ptr<Sprite> sprite;
    Color color{1, 1, 1, 1};
    bool flipX = false, flipY = false;

    bool transparent() const override { return true; }
    void GetBounds(Vector3& min, Vector3& max) const override;
    // The four corners (lower left, lower right, upper right, upper left) in world space
    // with their texture coordinates.
    void WorldQuad(Vector3 corners[4], Vector2 uvs[4]) const;
    std::shared_ptr<Component> Clone() const override;
};

}  // namespace VellumEngine
