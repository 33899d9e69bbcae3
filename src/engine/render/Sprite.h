#pragma once
#include <memory>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/render/Texture2D.h"

namespace VellumEngine {

// A rectangle of a texture (in pixels) with a pivot (0..1 across the rectangle), as drawn
// by UI images and sprite renderers; pixelsPerUnit pixels make one world unit.
class Sprite : public Object {
public:
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, const Rect& rect, const Vector2& pivot,
                                          float pixelsPerUnit = 100) {
        auto s = std::make_shared<Sprite>();
        s->texture = std::move(texture);
        s->rect = rect;
        s->pivot = pivot;
        s->pixelsPerUnit = pixelsPerUnit;
        return s;
    }
    std::shared_ptr<Texture2D> texture;
    Rect rect;
    Vector2 pivot;
    float pixelsPerUnit = 100;
};

}  // namespace VellumEngine
