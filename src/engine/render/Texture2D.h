#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bytes.h"
#include "engine/Math.h"
#include "engine/render/Texture.h"

namespace VellumEngine {

// Pixel formats of textures, in the engine's numbering.
enum class TextureFormat { Alpha8 = 1, RGB24 = 3, RGBA32 = 4 };

// A texture with its pixels on the CPU (rows from the bottom up, as GL keeps them) and a
// GL copy that Apply brings up to date. Alpha8 keeps one byte a pixel, for glyph atlases.
class Texture2D : public Texture {
public:
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = false);

    TextureFormat format() const { return format_; }
    int bytesPerPixel() const { return format_ == TextureFormat::Alpha8 ? 1 : format_ == TextureFormat::RGB24 ? 3 : 4; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::vector<std::uint8_t>& pixels() { return pixels_; }

    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color& c);
    // Uploads the CPU pixels to the GL texture.
    void Apply(bool updateMipmaps = true);
    // Writes raw pixels of this texture's format into a rectangle, on the CPU and, when
    // the GL texture exists, straight into it (a glyph atlas grows this way).
    void SetPixelData(int x, int y, int width, int height, const std::uint8_t* data);
    // Reads a rectangle of the active render texture (or the screen) into the pixels at
    // (destX, destY); Apply uploads them.
    void ReadPixels(const Rect& source, int destX, int destY);

    // Decodes PNG, JPEG and the other formats stb_image knows; false leaves the texture as it
    // was and tells why. An image larger than the device takes throws as the constructor does
    // (before decoding where the header gives the size).
    bool LoadImage(const Bytes& encoded, std::string* why = nullptr);
    Bytes EncodeToPNG() const;
    // What a failed image load yields: the engine's 8 x 8 placeholder.
    static std::shared_ptr<Texture2D> Placeholder();

    unsigned NativeTexture() override;
    // The CPU pixels and their GL copy.
    size_t nativeBytes() const override { return pixels_.size() * (uploaded_ ? 2 : 1); }

protected:
    // The pixels go with the texture at once, not with its last reference.
    void OnDestroyed() override;

private:
    void Upload();
    TextureFormat format_;
    bool mipChain_;
    bool uploaded_ = false;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace VellumEngine
