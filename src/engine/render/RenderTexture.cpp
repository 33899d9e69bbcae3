#include "engine/render/RenderTexture.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/render/FrameRenderer.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/TemporaryTexturePool.h"

namespace VellumEngine {
namespace {
Handle<RenderTexture>& Active() {
    static Handle<RenderTexture> active;
    return active;
}
}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat)
    : Texture(width, height), depth_(depth) {
    CheckSize("RenderTexture", width, height);
}

RenderTexture::~RenderTexture() { Release(); }

void RenderTexture::CheckDepth(const char* what, int depth) {
    if (depth != 0 && depth != 16 && depth != 24)
        throw std::invalid_argument(fmt::format("{}: invalid depth {} (0, 16 or 24 bits)", what, depth));
}

bool RenderTexture::Create() { return framebuffer() != 0; }

void RenderTexture::Release() {
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (framebuffer_) device.DeleteFramebuffer(framebuffer_);
    if (depthBuffer_) device.DeleteRenderbuffer(depthBuffer_);
    // Zeroed names make a second Release, such as the one on destruction, skip both deletes.
    framebuffer_ = depthBuffer_ = 0;
    ReleaseTexture();
}

unsigned RenderTexture::framebuffer() {
    if (framebuffer_) return framebuffer_;
    if (!GraphicsDevice::Instance().available()) return 0;
    if (IsDestroyed()) return 0;
    GraphicsDevice& device = GraphicsDevice::Instance();
    texture_ = device.NewTexture();
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width_, height_);
    framebuffer_ = device.NewFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    if (depth_ > 0) {
        depthBuffer_ = device.NewRenderbuffer();
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        bool stencil = depth_ >= 24;
        glRenderbufferStorage(GL_RENDERBUFFER, stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  depthBuffer_);
    }
    GraphicsDevice::Instance().ForgetBoundTarget();
    return framebuffer_;
}

unsigned RenderTexture::NativeTexture() {
    framebuffer();
    return texture_;
}

void RenderTexture::DiscardContents() {
    if (!framebuffer_) return;
    GraphicsDevice::Instance().Invalidate(*this);
}

bool RenderTexture::drawnSinceSkip() const { return everDrawn_ && drawnAtSkip_ == FrameRenderer::skippedFrames(); }

void RenderTexture::MarkDrawn() {
    everDrawn_ = true;
    drawnAtSkip_ = FrameRenderer::skippedFrames();
    drawnByFrame_ = FrameRenderer::drawingFrame();
}

RenderTexture* RenderTexture::active() { return Active().get(); }
void RenderTexture::setActive(RenderTexture* texture) { Active() = Handle<RenderTexture>(texture); }

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depth, RenderTextureFormat format) {
    return TemporaryTexturePool::Instance().Get(width, height, depth, format);
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) { TemporaryTexturePool::Instance().Release(texture); }

}  // namespace VellumEngine
