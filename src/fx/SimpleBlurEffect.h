#pragma once
#include "fx/PostEffectBase.h"

namespace Quillbase {

// One full-screen pass of its shader with "_BlurRadius".
class SimpleBlurEffect : public PostEffectBase {
public:
    float BlurRadius = 2.0f;

    void OnRenderImage(VellumEngine::RenderTexture* source, VellumEngine::RenderTexture* destination) override;
    std::shared_ptr<VellumEngine::Component> Clone() const override;
};

}  // namespace Quillbase
