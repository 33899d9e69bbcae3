#pragma once
#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace Quillbase {

// The settings of SceneLightMgr, in their order.
struct SceneLightSettings {
    VellumEngine::Color _Ambient{0.7f, 0.7f, 0.7f, 1};
    float _AmbientIntensity = 1;
    VellumEngine::Color _CharDiffuse{0.7f, 0.7f, 0.7f, 1};
    float _CharDiffuseIntensity = 1;
    VellumEngine::Color _CharSpecular{0.7f, 0.7f, 0.7f, 1};
    float _CharSpecularIntensity = 1;
    VellumEngine::Color _ObjDiffuse{0.7f, 0.7f, 0.7f, 1};
    float _ObjDiffuseIntensity = 1;
    VellumEngine::Color _ObjSpecular{0.7f, 0.7f, 0.7f, 1};
    float _ObjSpecularIntensity = 1;
    VellumEngine::Color _HarmoneyColor{0.3f, 1, 0.7f, 1};
    bool _FogEnable = true;
    float _FogStart = 12;
    float _FogEnd = 50;
    float _FogIntensity = 1;
    VellumEngine::Color _FogColor1{0, 0.8f, 1, 1};
    VellumEngine::Color _FogColor2{0.6f, 0.8f, 0.7f, 1};
    float _FogVaryCenter = 15;
    float _FogVaryRange = 10;
};

// Scene lighting and fog settings turned into global shader values every frame: ambient,
// diffuse and specular colours for objects and characters, a linear distance fog whose
// colour varies with height, and a tint of fixed brightness.
class SceneLightMgr : public VellumEngine::Behaviour, public SceneLightSettings {
public:
    // Writes every global value.
    void UpdateLight();
    void Update() override { UpdateLight(); }
    std::shared_ptr<VellumEngine::Component> Clone() const override;
};

}  // namespace Quillbase
