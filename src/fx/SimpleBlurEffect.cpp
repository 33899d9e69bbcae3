/*
 * Draws the image through the effect's material in a single pass, setting the radius before each
 * draw so that a change shows in the next one.
 */
#include "fx/SimpleBlurEffect.h"

#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"

namespace Quillbase {

using namespace VellumEngine;

void SimpleBlurEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    Material* m = _Material();
    if (!m) return;  // nothing is written in a frame without a material
    m->SetFloat("_BlurRadius", BlurRadius);
    Graphics::Blit(source, destination, m);
}

std::shared_ptr<Component> SimpleBlurEffect::Clone() const {
    auto c = std::make_shared<SimpleBlurEffect>();
    // Copies the shader, not the material: the clone makes its own.
    CopyTo(*c);
    c->BlurRadius = BlurRadius;
    return c;
}

}  // namespace Quillbase
