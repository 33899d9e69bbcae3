#include "fx/ScreenSpread.h"

#include "engine/Console.h"
#include "engine/platform/SystemInfo.h"
#include "engine/Time.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace Quillbase {

using namespace VellumEngine;

namespace {
// Created on first use, and returned by reference so that setup can replace it.
std::shared_ptr<Shader>& Shared() {
    static std::shared_ptr<Shader> shader;
    return shader;
}
}  // namespace

void ScreenSpread::setup(Shader* shader1) {
    Shared() = shader1 ? std::static_pointer_cast<Shader>(shader1->shared_from_this()) : nullptr;
}

Shader* ScreenSpread::sharedShader() { return Shared() && !Shared()->IsDestroyed() ? Shared().get() : nullptr; }

void ScreenSpread::Start() {
    Shader* shader = sharedShader();
    // The behaviour stays enabled in this case, and OnRenderImage then copies the image unchanged.
    if (!shader) {
        Console::Write(LogType::Log, "shader初始化失败");
        return;
    }
    if (!SystemInfo::supportsImageEffects()) {
        setEnabled(false);
        return;
    }
    material_ = std::make_shared<Material>(shader);
}

void ScreenSpread::Update() { _DelayTime += Time::deltaTime(); }

void ScreenSpread::UpdateImageHook() {
    if (!material_) return;
    Material& m = *material_;
    m.SetColor("_StartColor", _StartColor);
    m.SetFloat("_StartWidth", _StartWidth);
    m.SetFloat("_StartSpeed", _StartSpeed);
    m.SetFloat("_Bias", _Bias);
    m.SetTexture("_EffectImage", _EffectImage);
    m.SetFloat("_EffectIntensity", _EffectIntensity);
    m.SetFloat("_EffectWidth", _EffectWidth);
    m.SetFloat("_EffectSpeed", _EffectSpeed);
    m.SetFloat("_EffectBias", _EffectBias);
    m.SetFloat("_RadiusScaleX", _RadiusScaleX);
    m.SetFloat("_RadiusScaleY", _RadiusScaleY);
    m.SetTexture("_Disturb", _Disturb);
    m.SetFloat("_DisturbSpeedU", _DisturbSpeedU);
    m.SetFloat("_DisturvSpeedV", _DisturbSpeedV);
    m.SetFloat("_DisturbIntensity", _DisturbIntensity);
    if (_DelayTime > 0.2f) _TimeAdd += Time::deltaTime();
    m.SetFloat("_TimeAdd", _TimeAdd);
}

void ScreenSpread::OnRenderImage(RenderTexture* S, RenderTexture* D) { Graphics::Blit(S, D, material_.get()); }

std::shared_ptr<Component> ScreenSpread::Clone() const {
    // The material and both clocks are left out, so the clone builds its own material in Start and
    // its effect begins at 0.
    auto c = std::make_shared<ScreenSpread>();
    c->_StartColor = _StartColor, c->_StartWidth = _StartWidth, c->_StartSpeed = _StartSpeed, c->_Bias = _Bias;
    c->_EffectImage = _EffectImage, c->_EffectIntensity = _EffectIntensity, c->_EffectWidth = _EffectWidth;
    c->_EffectSpeed = _EffectSpeed, c->_EffectBias = _EffectBias, c->_RadiusScaleX = _RadiusScaleX;
    c->_RadiusScaleY = _RadiusScaleY, c->_Disturb = _Disturb, c->_DisturbSpeedU = _DisturbSpeedU;
    c->_DisturbSpeedV = _DisturbSpeedV, c->_DisturbIntensity = _DisturbIntensity;
    return c;
}

}  // namespace Quillbase
