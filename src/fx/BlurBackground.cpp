#include "fx/BlurBackground.h"

#include <fmt/format.h>

#include "engine/Console.h"
#include "engine/platform/SystemInfo.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/TemporaryRenderTexture.h"

namespace Quillbase {

using namespace VellumEngine;

namespace {
// Lets the offset samples fall between pixels and past the border without picking up the opposite
// edge.
void BilinearClamp(Texture* t) {
    t->setFilterMode(FilterMode::Bilinear);
    t->setWrapMode(TextureWrapMode::Clamp);
}
}  // namespace

std::shared_ptr<Material> BlurBackground::CreateMaterial(Shader* sd) {
    if (!sd || !sd->isSupported()) return nullptr;
    auto m = std::make_shared<Material>(sd);
    m->hideFlags = int(HideFlags::DontSave);
    return m;
}

Shader* BlurBackground::LoadShader(const std::string& shaderPath) { return Shader::Find(shaderPath); }

// All three materials are assigned before the check, so one bad shader does not keep the others
// from being made.
bool BlurBackground::Init(Shader* sample, Shader* blur, Shader* blend) {
    if (!SystemInfo::supportsImageEffects()) return false;
    _Sample = CreateMaterial(sample);
    _Blur = CreateMaterial(blur);
    _Blend = CreateMaterial(blend);
    return _Sample && _Blur && _Blend;
}

void BlurBackground::OnRenderImage(RenderTexture* S, RenderTexture* D) {
    if (!_Sample || !_Blur || !_Blend) {
        // Not initialised (or initialised with a shader missing): the image passes unchanged.
        Graphics::Blit(S, D);
        return;
    }
    const float W = float(S->width()), H = float(S->height());
    const float sr = _SpreadRange;
    const int qW = int(W * 0.25f + 0.5f), qH = int(H * 0.25f + 0.5f);
    const int hW = int(W * 0.5f + 0.5f), hH = int(H * 0.5f + 0.5f);
    if (qW < 1 || qH < 1) {
        // Too small for a quarter-size texture: the image passes unchanged.
        if (!warnedTooSmall_)
            Console::Write(LogType::Warning, fmt::format("BlurBackground: a camera image of {} x {} pixels is too small to blur; "
                                                         "it is shown unblurred",
                                                         int(W), int(H)));
        warnedTooSmall_ = true;
        Graphics::Blit(S, D);
        return;
    }
    TemporaryRenderTexture T1(qW, qH), T2(qW, qH), T3(hW, hH), T4(hW, hH);
    BilinearClamp(S);

    float w = float(T1->width()), h = float(T1->height());
    _Blur->SetVector("_Offset", Vector4{(sr / 500) / w * h, sr / 500, 0, 0});
    T1->DiscardContents();
    Graphics::Blit(S, T1, _Blur.get());
    BilinearClamp(T1);

    _Blur->SetVector("_Offset", Vector4{(-sr / 500) / w * h, sr / 500, 0, 0});
    T2->DiscardContents();
    Graphics::Blit(T1, T2, _Blur.get());
    BilinearClamp(T2);

    _Blend->SetColor("_Color", _BlendColor);
    T1->DiscardContents();
    Graphics::Blit(T2, T1, _Blend.get());

    T3->DiscardContents();
    Graphics::Blit(T1, T3, _Sample.get());
    BilinearClamp(T3);

    w = float(T3->width()), h = float(T3->height());
    _Blur->SetVector("_Offset", Vector4{(-sr / 1000) / w * h, sr / 1000, 0, 0});
    T4->DiscardContents();
    Graphics::Blit(T3, T4, _Blur.get());
    BilinearClamp(T4);

    _Blur->SetVector("_Offset", Vector4{(sr / 1000) / w * h, sr / 1000, 0, 0});
    Graphics::Blit(T4, D, _Blur.get());
}

// The materials are shared, so a copy of an initialised blur works without its own Init.
std::shared_ptr<Component> BlurBackground::Clone() const {
    auto c = std::make_shared<BlurBackground>();
    c->_SpreadRange = _SpreadRange, c->_BlendColor = _BlendColor;
    c->_Sample = _Sample, c->_Blur = _Blur, c->_Blend = _Blend;
    return c;
}

}  // namespace Quillbase
