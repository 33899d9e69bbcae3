#pragma once
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace VellumEngine {
class Material;
class Shader;
class Texture;
}  // namespace VellumEngine

namespace Quillbase {

// A ring spreading over a camera's image: every frame its settings and a running clock
// ("_TimeAdd", held at 0 for the behaviour's first 0.2 seconds) go to one shader shared
// by every instance (setup).
class ScreenSpread : public VellumEngine::Behaviour {
public:
    static void setup(VellumEngine::Shader* shader1);
    static VellumEngine::Shader* sharedShader();

    VellumEngine::Color _StartColor{0, 0, 0, 1};
    float _StartWidth = 6.82f;
    float _StartSpeed = 1.8f;
    float _Bias = 0.55f;
    std::shared_ptr<VellumEngine::Texture> _EffectImage;
    float _EffectIntensity = 1.0f;
    float _EffectWidth = 4.5f;
    float _EffectSpeed = 1.5f;
    float _EffectBias = 0.5f;
    float _RadiusScaleX = 4.38f;
    float _RadiusScaleY = 2.11f;
    std::shared_ptr<VellumEngine::Texture> _Disturb;
    float _DisturbSpeedU = 0.21f;
    float _DisturbSpeedV = -0.15f;
    float _DisturbIntensity = 0.03f;

    float timeAdd() const { return _TimeAdd; }
    float delayTime() const { return _DelayTime; }
    VellumEngine::Material* material() const { return material_.get(); }

    void Start() override;
    void Update() override;
    bool HasImageHook() const override { return true; }
    // The settings and the clock go to the material for every rendering, drawn or not.
    void UpdateImageHook() override;
    void OnRenderImage(VellumEngine::RenderTexture* source, VellumEngine::RenderTexture* destination) override;
    std::shared_ptr<VellumEngine::Component> Clone() const override;

private:
    std::shared_ptr<VellumEngine::Material> material_;
    float _TimeAdd = 0;
    float _DelayTime = 0;
};

}  // namespace Quillbase
