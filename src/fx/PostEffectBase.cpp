/*
 * Makes an effect's material when it is first asked for and keeps it for the frames that follow.
 */
#include "fx/PostEffectBase.h"

#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace Quillbase {

using namespace VellumEngine;

std::shared_ptr<Material> PostEffectBase::GenerateMaterial(Shader* s) {
    if (!s || !s->isSupported()) return nullptr;
    auto m = std::make_shared<Material>(s);
    m->hideFlags = int(HideFlags::DontSave);
    return m;
}

Material* PostEffectBase::_Material() {
    // A destroyed material still has a non-null pointer, hence the second test.
    if (!_material || _material->IsDestroyed()) _material = GenerateMaterial(shader.get());
    return _material.get();
}

}  // namespace Quillbase
