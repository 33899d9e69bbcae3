#pragma once
#include <cstdint>
#include <vector>

#include "engine/Bytes.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace VellumEngine {

// A texture kept on the CPU: RGBA, 8 bits a channel, rows from the bottom up as the
// engine's textures are.
class Texture2D : public Object {
public:
    Texture2D(const Texture2D&) = delete;  // only components are copied (Instantiate)
    Texture2D(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::vector<std::uint8_t>& pixels() { return pixels_; }

    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color& c);

    // Decodes PNG, JPEG and the other formats stb_image knows; false leaves the texture as it was.
    bool LoadImage(const Bytes& encoded);
    // What a failed image load yields: the engine's 8 x 8 placeholder.
    static std::shared_ptr<Texture2D> Placeholder();

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace VellumEngine
