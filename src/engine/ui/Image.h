#pragma once
#include <memory>

#include "engine/render/Sprite.h"
#include "engine/ui/Graphic.h"

namespace VellumEngine::UI {

// A UI graphic that draws a sprite (or its colour alone, without one) over its rectangle.
class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;

    std::shared_ptr<Component> Clone() const override {
        auto c = std::make_shared<Image>();
        CopyGraphicTo(*c);
        c->sprite = sprite;
        return c;
    }

    Texture* mainTexture() const override { return sprite ? sprite->texture.get() : nullptr; }

protected:
    void OnPopulateMesh(UIMesh& mesh) override;
};

}  // namespace VellumEngine::UI
