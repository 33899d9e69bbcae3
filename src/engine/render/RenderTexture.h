#pragma once
#include "engine/render/Texture.h"

namespace VellumEngine {

// Colour formats of render textures, in the engine's numbering; Default is ARGB32, eight
// bits a channel.
enum class RenderTextureFormat { ARGB32 = 0, Default = 7 };

// A texture that cameras and full-screen passes draw into: a colour texture, an optional
// depth buffer and the framebuffer that binds them. The GL objects are made on first use
// (or by Create) and freed by Release or destruction.
class RenderTexture : public Texture {
public:
    RenderTexture(int width, int height, int depth = 0, RenderTextureFormat format = RenderTextureFormat::Default);
    // The depths a script may name: none, 16-bit depth, 24-bit depth with 8-bit stencil;
    // throws for any other. (Inside the engine a request between them takes the next buffer
    // up: the blurred screenshot asks for 8 bits and gets 16.)
    static void CheckDepth(const char* what, int depth);
    // Frees the GL objects: a texture dropped without Release takes them along.
    ~RenderTexture() override;

    int depth() const { return depth_; }
    // The colour storage and the depth buffer.
    size_t nativeBytes() const override { return size_t(width_) * size_t(height_) * (depth_ > 0 ? 8 : 4); }
    // Every format is kept as ARGB32 here (Default is ARGB32).
    RenderTextureFormat format() const { return RenderTextureFormat::ARGB32; }

    bool Create();
    void Release();
    bool IsCreated() const { return framebuffer_ != 0; }
    // A hint that the current contents will not be read again before being overwritten.
    void DiscardContents();

    // The framebuffer, created on demand; 0 while rendering is off.
    unsigned framebuffer();
    unsigned NativeTexture() override;

    // Drawn into since the last frame that was not drawn (up to date), and whether a
    // frame's drawing did it (not a script's own Camera.Render).
    bool drawnSinceSkip() const;
    bool drawnByFrame() const { return drawnByFrame_; }
    void MarkDrawn();

    // The render texture that ReadPixels reads from; null means the screen.
    static RenderTexture* active();
    static void setActive(RenderTexture* texture);

    // The engine's pool of temporary render textures, keyed by size, depth and format.
    static RenderTexture* GetTemporary(int width, int height, int depth = 0,
                                       RenderTextureFormat format = RenderTextureFormat::Default);
    static void ReleaseTemporary(RenderTexture* texture);

protected:
    void OnDestroyed() override { Release(); }

private:
    int depth_;
    unsigned framebuffer_ = 0, depthBuffer_ = 0;
    bool everDrawn_ = false, drawnByFrame_ = false;
    unsigned drawnAtSkip_ = 0;
};

}  // namespace VellumEngine
