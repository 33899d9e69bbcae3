#include "fx/GaussianBlur.h"

#include <algorithm>

#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/TemporaryRenderTexture.h"

namespace Quillbase {

using namespace VellumEngine;

void GaussianBlur::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    Material* m = _Material();
    if (!m) return;  // nothing is written in a frame without a material
    // The shift counts modulo 32, as a 32-bit shift does; a size never drops below 1.
    const int shift = downSample & 31;
    const int w = std::max(source->width() >> shift, 1), h = std::max(source->height() >> shift, 1);
    TemporaryRenderTexture R1(w, h, 0, source->format()), R2(w, h, 0, source->format());
    Graphics::Blit(source, R1);
    for (int i = 0; i < iteration; ++i) {
        m->SetVector("_offsets", Vector4{0, BlurRadius, 0, 0});
        Graphics::Blit(R1, R2, m);
        m->SetVector("_offsets", Vector4{BlurRadius, 0, 0, 0});
        Graphics::Blit(R2, R1, m);
    }
    Graphics::Blit(R1, destination);
}

std::shared_ptr<Component> GaussianBlur::Clone() const {
    auto c = std::make_shared<GaussianBlur>();
    CopyTo(*c);
    c->BlurRadius = BlurRadius, c->downSample = downSample, c->iteration = iteration;
    return c;
}

}  // namespace Quillbase
