#pragma once
#include "engine/Math.h"
#include "engine/Object.h"

namespace VellumEngine {

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2 };

// Base of every texture: a size, sampling settings and the GL texture behind it (none
// while rendering is off).
class Texture : public Object {
public:
    ~Texture() override;

    int width() const { return width_; }
    int height() const { return height_; }
    FilterMode filterMode() const { return filterMode_; }
    void setFilterMode(FilterMode mode);
    TextureWrapMode wrapMode() const { return wrapMode_; }
    void setWrapMode(TextureWrapMode mode);
    // (1 / width, 1 / height, width, height), as shaders get it in NAME_TexelSize.
    Vector4 texelSize() const;

    // The GL texture with its contents and sampling up to date; 0 while rendering is off.
    unsigned Bind(int unit);
    virtual unsigned NativeTexture() = 0;

    // Refuses sizes of zero or below and past the device's maximum, naming the size.
    static void CheckSize(const char* what, int width, int height);

protected:
    Texture(int width, int height);
    void OnDestroyed() override { ReleaseTexture(); }
    void ReleaseTexture();
    unsigned texture_ = 0;
    int width_, height_;

private:
    FilterMode filterMode_ = FilterMode::Bilinear;
    TextureWrapMode wrapMode_ = TextureWrapMode::Repeat;
    bool samplerDirty_ = true;
};

}  // namespace VellumEngine
