#pragma once
#include <memory>

#include "engine/Behaviour.h"

namespace VellumEngine {
class Material;
class Shader;
}  // namespace VellumEngine

namespace Quillbase {

// Base of the camera effects placed in scenes: the scene gives the shader, the effect
// makes its material from it on first use.
class PostEffectBase : public VellumEngine::Behaviour {
public:
    std::shared_ptr<VellumEngine::Shader> shader;

    // The material, made when first needed; null while the shader is missing or
    // unsupported (the next read tries again).
    VellumEngine::Material* _Material();
    static std::shared_ptr<VellumEngine::Material> GenerateMaterial(VellumEngine::Shader* shader);

    bool HasImageHook() const override { return true; }

protected:
    void CopyTo(PostEffectBase& other) const { other.shader = shader; }

private:
    std::shared_ptr<VellumEngine::Material> _material;
};

}  // namespace Quillbase
