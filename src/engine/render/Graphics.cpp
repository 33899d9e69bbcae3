#include "engine/render/Graphics.h"

#include "engine/render/FrameRenderer.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace VellumEngine {
namespace {
Graphics::BlitObserver& Observer() {
    static Graphics::BlitObserver observer;
    return observer;
}
Material& CopyMaterial() {
    static std::shared_ptr<Material> copy;
    Shader* shader = Shader::Find("Hidden/BlitCopy");
    // Made again when Find returns another shader, so the copy does not hold on to an outdated
    // one.
    if (!copy || copy->shader() != shader) copy = std::make_shared<Material>(shader);
    return *copy;
}
}  // namespace

void Graphics::SetBlitObserver(BlitObserver observer) { Observer() = std::move(observer); }

void Graphics::Blit(Texture* source, RenderTexture* destination, Material* material, int pass) {
    if (Observer()) Observer()({source, destination, material, pass});
    if (auto* from = dynamic_cast<RenderTexture*>(source)) FrameRenderer::BeforeRead(from);  // a camera's picture is up to date
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return;
    Material& m = material ? *material : CopyMaterial();
    if (material && source) material->setMainTexture(std::static_pointer_cast<Texture>(source->shared_from_this()));
    device.BindTarget(destination);
    DrawMatrices identity;
    int first = pass < 0 ? 0 : pass, last = pass < 0 ? m.passCount() - 1 : pass;
    for (int p = first; p <= last; ++p) {
        if (!m.SetPass(p, identity, source)) continue;
        // A full-screen pass neither tests nor writes depth, and shows both faces.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        device.DrawFullScreenQuad();
    }
}

}  // namespace VellumEngine
