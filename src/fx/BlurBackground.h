#pragma once
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace VellumEngine {
class Material;
class Shader;
}  // namespace VellumEngine

namespace Quillbase {

// A blur-and-tint chain on a camera's live image: quarter size, two diagonal blur steps
// ("_Offset"), a tint ("_Color"), half size, two more diagonal steps into the camera's
// output. Init hands it its three shaders.
class BlurBackground : public VellumEngine::Behaviour {
public:
    float _SpreadRange = 0;
    VellumEngine::Color _BlendColor{0, 0, 0, 0.5f};

    // False when image effects are unsupported (nothing changes) or when a shader is
    // missing or unsupported (the materials that could be made are kept).
    bool Init(VellumEngine::Shader* sample, VellumEngine::Shader* blur, VellumEngine::Shader* blend);
    static std::shared_ptr<VellumEngine::Material> CreateMaterial(VellumEngine::Shader* sd);
    static VellumEngine::Shader* LoadShader(const std::string& shaderPath);

    VellumEngine::Material* sampleMaterial() const { return _Sample.get(); }
    VellumEngine::Material* blurMaterial() const { return _Blur.get(); }
    VellumEngine::Material* blendMaterial() const { return _Blend.get(); }

    bool HasImageHook() const override { return true; }
    void OnRenderImage(VellumEngine::RenderTexture* source, VellumEngine::RenderTexture* destination) override;
    std::shared_ptr<VellumEngine::Component> Clone() const override;

private:
    std::shared_ptr<VellumEngine::Material> _Sample, _Blur, _Blend;
    bool warnedTooSmall_ = false;  // said once per behaviour, not every frame
};

}  // namespace Quillbase
