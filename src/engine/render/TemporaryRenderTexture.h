#pragma once
#include "engine/render/RenderTexture.h"

namespace VellumEngine {

// A render texture borrowed from the temporary pool and given back when this goes out
// of scope, or earlier by Release: effects return their textures on every path.
class TemporaryRenderTexture {
public:
    TemporaryRenderTexture(int width, int height, int depth = 0, RenderTextureFormat format = RenderTextureFormat::Default)
        : texture_(RenderTexture::GetTemporary(width, height, depth, format)) {}
    ~TemporaryRenderTexture() { Release(); }
    TemporaryRenderTexture(const TemporaryRenderTexture&) = delete;
    TemporaryRenderTexture& operator=(const TemporaryRenderTexture&) = delete;

    RenderTexture* get() const { return texture_; }
    RenderTexture* operator->() const { return texture_; }
    operator RenderTexture*() const { return texture_; }  // NOLINT: used where a texture is
    void Release() {
        if (texture_) RenderTexture::ReleaseTemporary(texture_);
        texture_ = nullptr;
    }

private:
    RenderTexture* texture_;
};

}  // namespace VellumEngine
