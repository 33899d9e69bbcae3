#include "fx/ScreenShot.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/Console.h"
#include "engine/platform/SystemInfo.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/TemporaryRenderTexture.h"
#include "engine/render/Texture2D.h"

namespace Quillbase {

using namespace VellumEngine;

std::shared_ptr<Shader> ScreenShot::bc, ScreenShot::gb, ScreenShot::sp;

namespace {
// Shares ownership with the shader's existing owner, so the raw pointer must already belong to a
// shared_ptr.
std::shared_ptr<Shader> Keep(Shader* s) { return s ? std::static_pointer_cast<Shader>(s->shared_from_this()) : nullptr; }

std::shared_ptr<Material> WorkingMaterial(const std::shared_ptr<Shader>& shader) {
    auto m = std::make_shared<Material>(shader.get());
    m->hideFlags = int(HideFlags::DontSave);
    return m;
}

// Clamping keeps blur samples beyond an edge from wrapping round to the opposite side.
void BilinearClamp(Texture* t) {
    t->setFilterMode(FilterMode::Bilinear);
    t->setWrapMode(TextureWrapMode::Clamp);
}

bool Usable(const std::shared_ptr<Shader>& s) { return s && !s->IsDestroyed(); }

// A capture texture is the size of the camera's viewport, so the camera draws the whole
// of it, wherever that viewport sits on the screen; its own rect comes back afterwards.
class WholeTextureViewport {
public:
    explicit WholeTextureViewport(Camera* camera) : camera_(camera), saved_(camera->rect) { camera->rect = Rect{0, 0, 1, 1}; }
    ~WholeTextureViewport() { camera_->rect = saved_; }
    WholeTextureViewport(const WholeTextureViewport&) = delete;
    WholeTextureViewport& operator=(const WholeTextureViewport&) = delete;

private:
    Camera* camera_;
    Rect saved_;
};
}  // namespace

void ScreenShot::setup(Shader* shader1, Shader* shader2, Shader* shader3) {
    bc = Keep(shader1);
    gb = Keep(shader2);
    sp = Keep(shader3);
}

std::shared_ptr<RenderTexture> ScreenShot::GenerateBlurBlendColorScreenShot(Camera* camera, const Color& blendColor,
                                                                           float spreadRange) {
    if (!SystemInfo::supportsRenderTextures()) {
        Console::Write(LogType::Log, "111111111111");
        return nullptr;
    }
    if (!Usable(bc) || !Usable(gb) || !Usable(sp)) {
        Console::Write(LogType::Log, "222222222");
        return nullptr;
    }
    if (!bc->isSupported() || !gb->isSupported() || !sp->isSupported()) {
        Console::Write(LogType::Log, "33333333333");
        return nullptr;
    }
    if (!camera) throw std::invalid_argument("GenerateBlurBlendColorScreenShot: the camera is nil");
    const int W = camera->pixelWidth(), H = camera->pixelHeight();
    if (W / 4 < 1 || H / 4 < 1)
        throw std::invalid_argument(fmt::format("GenerateBlurBlendColorScreenShot: a camera of {} x {} pixels is too small to blur", W, H));

    auto blend = WorkingMaterial(bc), blur = WorkingMaterial(gb), sample = WorkingMaterial(sp);

    TemporaryRenderTexture A(W / 4, H / 4, 8), B(W / 4, H / 4, 0);
    camera->setTargetTexture(A);
    A->DiscardContents();
    try {
        WholeTextureViewport whole(camera);
        camera->Render();
    } catch (...) {
        camera->setTargetTexture(nullptr);
        throw;
    }
    camera->setTargetTexture(nullptr);

    BilinearClamp(A);
    B->DiscardContents();
    const float w = float(A->width()), h = float(A->height());
    const float c = spreadRange / 500;
    blur->SetVector("_Offset", Vector4{c / w * h, c, 0, 0});
    Graphics::Blit(A, B, blur.get());
    BilinearClamp(B);

    A->DiscardContents();
    blur->SetVector("_Offset", Vector4{(spreadRange / -500) / w * h, c, 0, 0});
    Graphics::Blit(B, A, blur.get());

    B->DiscardContents();
    blend->SetColor("_Color", blendColor);
    blend->SetFloat("_NewAlpha", 1.0f);
    Graphics::Blit(A, B, blend.get());

    TemporaryRenderTexture C(W / 2, H / 2, 0), D(W / 2, H / 2, 0);
    C->DiscardContents();
    Graphics::Blit(B, C, sample.get());
    A.Release();
    B.Release();

    BilinearClamp(C);
    D->DiscardContents();
    const float w2 = float(C->width()), h2 = float(C->height());
    const float c2 = spreadRange / 1000;
    blur->SetVector("_Offset", Vector4{c2 / w2 * h2, c2, 0, 0});
    Graphics::Blit(C, D, blur.get());

    auto result = std::make_shared<RenderTexture>(D->width(), D->height(), 0);
    result->setName("BlurBlendColorScreenShot");
    BilinearClamp(D);
    result->DiscardContents();
    blur->SetVector("_Offset", Vector4{(-spreadRange / 1000) / w2 * h2, c2, 0, 0});
    Graphics::Blit(D, result.get(), blur.get());
    C.Release();
    D.Release();
    BilinearClamp(result.get());
    return result;
}

std::shared_ptr<Texture2D> ScreenShot::CaptureCamera(Camera* camera) {
    if (!camera) throw std::invalid_argument("CaptureCamera: the camera is nil");
    const Rect rect = camera->pixelRect();
    Console::Write(LogType::Log, fmt::format("{}  h:{}", rect.width, rect.height));
    const int width = int(rect.width), height = int(rect.height);
    auto target = std::make_shared<RenderTexture>(width, height, 0);
    camera->setTargetTexture(target.get());
    {
        WholeTextureViewport whole(camera);
        camera->Render();
    }

    // The camera's picture fills the texture: it is read from the corner, not from the
    // viewport's place on the screen.
    RenderTexture::setActive(target.get());
    auto picture = std::make_shared<Texture2D>(width, height, TextureFormat::RGB24, false);
    picture->ReadPixels(Rect{0, 0, float(width), float(height)}, 0, 0);
    picture->Apply();

    camera->setTargetTexture(nullptr);
    RenderTexture::setActive(nullptr);
    target->Release();  // and the texture itself goes with this call
    return picture;
}

}  // namespace Quillbase
