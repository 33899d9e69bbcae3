#include "fx/SceneLightMgr.h"

#include "engine/render/Shader.h"

namespace Quillbase {

using namespace VellumEngine;

namespace {
Color Scaled(const Color& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
// A division whose divisor may be zero: then the value is given instead of infinity.
float Over(float numerator, float divisor, float whenZero) { return divisor != 0 ? numerator / divisor : whenZero; }
}  // namespace

void SceneLightMgr::UpdateLight() {
    Shader::SetGlobalColor("_Ambient", Scaled(_Ambient, _AmbientIntensity));
    Shader::SetGlobalColor("_ObjDiffuse", Scaled(_ObjDiffuse, _ObjDiffuseIntensity));
    Shader::SetGlobalColor("_ObjSpecular", Scaled(_ObjSpecular, _ObjSpecularIntensity));
    Shader::SetGlobalColor("_CharDiffuse", Scaled(_CharDiffuse, _CharDiffuseIntensity));
    Shader::SetGlobalColor("_CharSpecular", Scaled(_CharSpecular, _CharSpecularIntensity));
    Shader::SetGlobalFloat("_FogStart", _FogStart);
    // A fog band of no width has no slope to climb: no fog rather than an infinite one.
    Shader::SetGlobalFloat("_FogIncrease", _FogEnable ? _FogIntensity * Over(1, _FogEnd - _FogStart, 0) : 0);
    Shader::SetGlobalColor("_FogColor1", _FogColor1);
    Shader::SetGlobalColor("_ColorDelta", Color{_FogColor2.r - _FogColor1.r, _FogColor2.g - _FogColor1.g,
                                                _FogColor2.b - _FogColor1.b, _FogColor2.a - _FogColor1.a});
    Shader::SetGlobalFloat("_Color1Y", _FogVaryCenter + _FogVaryRange * 0.5f);
    Shader::SetGlobalFloat("_ColorYDelta", Over(1, _FogVaryRange, 0));
    const Color& h = _HarmoneyColor;
    const float luma = (h.r * 0.299f + h.g * 0.587f) + h.b * 0.114f;
    // Black has no hue to scale up to luma 1: it sends white, the neutral tint.
    Shader::SetGlobalColor("_HarmoneyColor", Color{Over(h.r, luma, 1), Over(h.g, luma, 1), Over(h.b, luma, 1), 1});
}

std::shared_ptr<Component> SceneLightMgr::Clone() const {
    auto c = std::make_shared<SceneLightMgr>();
    static_cast<SceneLightSettings&>(*c) = *this;
    return c;
}

}  // namespace Quillbase
