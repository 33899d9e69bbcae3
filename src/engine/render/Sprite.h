#pragma once
#include <memory>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/render/Texture2D.h"

namespace VellumEngine {

// A rectangle of a texture with a pivot, as drawn by UI images.
class Sprite : public Object {
public:
    Sprite() = default;
    Sprite(const Sprite&) = delete;  // only components are copied (Instantiate)
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, const Rect& rect, const Vector2& pivot) {
        auto s = std::make_shared<Sprite>();
        s->texture = std::move(texture);
        s->rect = rect;
        s->pivot = pivot;
        return s;
    }
    std::shared_ptr<Texture2D> texture;
    Rect rect;
    Vector2 pivot;
};

}  // namespace VellumEngine
