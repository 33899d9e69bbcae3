#pragma once
#include <memory>

#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"

namespace VellumEngine::UI {

// A UI graphic that shows any texture (a Texture2D or a RenderTexture, such as a blurred
// screenshot) over its rectangle, tinted by its colour; uvRect chooses the part of the
// texture, in texture coordinates from the lower-left corner. Without a texture it draws
// its colour alone.
class RawImage : public Graphic {
public:
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    void setTexture(std::shared_ptr<Texture> texture);
    const Rect& uvRect() const { return uvRect_; }
    void setUvRect(const Rect& r);

    Texture* mainTexture() const override { return texture_.get(); }
    std::shared_ptr<Component> Clone() const override;

protected:
    void OnPopulateMesh(UIMesh& mesh) override;

private:
    std::shared_ptr<Texture> texture_;
    Rect uvRect_{0, 0, 1, 1};
};

}  // namespace VellumEngine::UI
