/*
 * Keeps the list of live renderers and gives a renderer a private material when one is asked for.
 */
#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/render/Material.h"

namespace VellumEngine {
namespace {
std::vector<Renderer*>& Registry() {
    static std::vector<Renderer*> renderers;
    return renderers;
}
}  // namespace

Renderer::Renderer() { Registry().push_back(this); }

Renderer::~Renderer() { std::erase(Registry(), this); }

const std::vector<Renderer*>& Renderer::all() { return Registry(); }

Material* Renderer::material() {
    // ownCopy_ is only compared, never dereferenced. Assigning another sharedMaterial directly
    // breaks the match, so the next call copies again.
    if (sharedMaterial && sharedMaterial.get() != ownCopy_) {
        sharedMaterial = std::make_shared<Material>(*sharedMaterial);
        ownCopy_ = sharedMaterial.get();
    }
    return sharedMaterial.get();
}

void Renderer::setMaterial(std::shared_ptr<Material> m) {
    sharedMaterial = std::move(m);
    // The given material counts as this renderer's own, so material() returns it uncopied.
    ownCopy_ = sharedMaterial.get();
}

void Renderer::CopySettingsTo(Renderer& other) const {
    other.sharedMaterial = sharedMaterial;
    other.sortingOrder = sortingOrder;
    other.setEnabled(enabled());
}

}  // namespace VellumEngine
