#pragma once
#include "fx/PostEffectBase.h"

namespace Quillbase {

// Down-samples the image by 2 to the power downSample on each axis, runs iteration pairs
// of a vertical and a horizontal pass ("_offsets"), and enlarges the result back.
class GaussianBlur : public PostEffectBase {
public:
    float BlurRadius = 1.0f;
    int downSample = 2;
    int iteration = 1;

    void OnRenderImage(VellumEngine::RenderTexture* source, VellumEngine::RenderTexture* destination) override;
    std::shared_ptr<VellumEngine::Component> Clone() const override;
};

}  // namespace Quillbase
