#include "engine/render/Texture2D.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/render/FrameRenderer.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/RenderTexture.h"

namespace VellumEngine {
namespace {
// stb_image allocates through these, so that the decoded image can be made straight in the
// texture's pixel vector: a decode then holds the image once, not once more for a copy.
// The output buffer is the one allocation of exactly the image's size (width x height x 4);
// anything else goes to malloc.
struct DecodeTarget {
    std::vector<std::uint8_t>* pixels = nullptr;
    size_t size = 0;
    bool taken = false;
};
thread_local DecodeTarget decodeTarget;

void* DecodeMalloc(size_t size) {
    DecodeTarget& t = decodeTarget;
    if (t.pixels && !t.taken && size == t.size) {
        try {
            t.pixels->resize(size);
        } catch (const std::bad_alloc&) {
            return nullptr;  // stb_image reports it as out of memory
        }
        t.taken = true;
        return t.pixels->data();
    }
    return std::malloc(size);
}
bool InTarget(void* p) { return decodeTarget.taken && p == decodeTarget.pixels->data(); }
void DecodeFree(void* p) {
    if (InTarget(p)) decodeTarget.taken = false;  // an intermediate buffer after all: no longer ours
    else std::free(p);
}
void* DecodeRealloc(void* p, size_t size) {
    if (!InTarget(p)) return std::realloc(p, size);
    decodeTarget.taken = false;  // moves out of the vector into an ordinary buffer
    void* moved = std::malloc(size);
    if (moved) std::memcpy(moved, p, std::min(size, decodeTarget.pixels->size()));
    return moved;
}
}  // namespace
}  // namespace VellumEngine

#define STBI_MALLOC(size) VellumEngine::DecodeMalloc(size)
#define STBI_REALLOC(p, size) VellumEngine::DecodeRealloc(p, size)
#define STBI_FREE(p) VellumEngine::DecodeFree(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace VellumEngine {
namespace {
struct GLFormat {
    GLint internal;
    GLenum format;
};
// Alpha8 goes into the red channel, so a shader reads its coverage from r, not a.
GLFormat GLFormatOf(TextureFormat f) {
    switch (f) {
        case TextureFormat::Alpha8: return {GL_R8, GL_RED};
        case TextureFormat::RGB24: return {GL_RGB8, GL_RGB};
        default: return {GL_RGBA8, GL_RGBA};
    }
}
// Adding a half rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The clamp keeps the result within
// a byte.
std::uint8_t To8(float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : Texture(width, height), format_(format), mipChain_(mipChain) {
    // Throws on a bad size before the pixel buffer is allocated.
    CheckSize("Texture2D", width, height);
    pixels_.assign(size_t(width_) * size_t(height_) * size_t(bytesPerPixel()), 0);
}

void Texture2D::OnDestroyed() {
    ReleaseTexture();
    std::vector<std::uint8_t>().swap(pixels_);
}

Color Texture2D::GetPixel(int x, int y) const {
    if (pixels_.empty()) return {};  // destroyed
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const std::uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * size_t(bytesPerPixel())];
    switch (format_) {
        case TextureFormat::Alpha8: return {1, 1, 1, p[0] / 255.0f};
        case TextureFormat::RGB24: return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
        default: return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
}

void Texture2D::SetPixel(int x, int y, const Color& c) {
    if (pixels_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * size_t(bytesPerPixel())];
    if (format_ == TextureFormat::Alpha8) {
        p[0] = To8(c.a);
        return;
    }
    p[0] = To8(c.r), p[1] = To8(c.g), p[2] = To8(c.b);
    if (format_ == TextureFormat::RGBA32) p[3] = To8(c.a);
}

void Texture2D::Upload() {
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return;
    if (IsDestroyed()) return;  // its pixels are gone with it
    if (!texture_) texture_ = device.NewTexture();
    glBindTexture(GL_TEXTURE_2D, texture_);
    GLFormat f = GLFormatOf(format_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, f.internal, width_, height_, 0, f.format, GL_UNSIGNED_BYTE, pixels_.data());
    if (mipChain_) glGenerateMipmap(GL_TEXTURE_2D);
    uploaded_ = true;
}

void Texture2D::Apply(bool) { Upload(); }

void Texture2D::SetPixelData(int x, int y, int w, int h, const std::uint8_t* data) {
    if (pixels_.empty() || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width_ || y + h > height_) return;
    size_t bpp = size_t(bytesPerPixel());
    for (int row = 0; row < h; ++row)
        std::memcpy(&pixels_[((size_t(y) + size_t(row)) * size_t(width_) + size_t(x)) * bpp], data + size_t(row) * size_t(w) * bpp,
                    size_t(w) * bpp);
    if (!uploaded_ || !texture_) return;  // the first bind uploads everything
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GLFormatOf(format_).format, GL_UNSIGNED_BYTE, data);
}

void Texture2D::ReadPixels(const Rect& source, int destX, int destY) {
    FrameRenderer::BeforeRead(RenderTexture::active());  // the picture read is drawn first
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (pixels_.empty() || !device.available()) return;
    RenderTexture* from = RenderTexture::active();
    if (!from) from = &device.screen();
    int sx = int(source.x), sy = int(source.y), w = int(source.width), h = int(source.height);
    // Clip to both the source and this texture.
    if (sx < 0) w += sx, destX -= sx, sx = 0;
    if (sy < 0) h += sy, destY -= sy, sy = 0;
    w = std::min({w, from->width() - sx, width_ - destX});
    h = std::min({h, from->height() - sy, height_ - destY});
    if (w <= 0 || h <= 0 || destX < 0 || destY < 0) return;
    std::vector<std::uint8_t> rgba(size_t(w) * size_t(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from->framebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(sx, sy, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const size_t bpp = size_t(bytesPerPixel());
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* s = &rgba[size_t(row) * size_t(w) * 4];
        std::uint8_t* d = &pixels_[((size_t(destY) + size_t(row)) * size_t(width_) + size_t(destX)) * bpp];
        if (format_ == TextureFormat::RGBA32) {
            std::memcpy(d, s, size_t(w) * 4);
        } else if (format_ == TextureFormat::RGB24) {
            for (int col = 0; col < w; ++col, s += 4, d += 3) d[0] = s[0], d[1] = s[1], d[2] = s[2];
        } else {
            for (int col = 0; col < w; ++col, s += 4) *d++ = s[3];
        }
    }
}

bool Texture2D::LoadImage(const Bytes& encoded, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (IsDestroyed()) return fail("the texture has been destroyed");
    if (encoded.empty()) return fail("no data");
    if (encoded.size() > size_t(INT32_MAX)) return fail("more than 2 GiB");
    int w = 0, h = 0, channels = 0;
    // The header gives the size: one the device cannot take is refused before decoding.
    if (stbi_info_from_memory(encoded.data(), int(encoded.size()), &w, &h, &channels)) CheckSize("Texture2D", w, h);
    std::vector<std::uint8_t> decoded;
    decodeTarget = {&decoded, size_t(w) * size_t(h) * 4, false};
    stbi_set_flip_vertically_on_load_thread(1);  // bottom row first
    std::uint8_t* data = stbi_load_from_memory(encoded.data(), int(encoded.size()), &w, &h, &channels, 4);
    const bool inPlace = decodeTarget.taken && data == decoded.data();
    decodeTarget = {};
    if (!data) return fail(stbi_failure_reason());
    if (!inPlace) {  // a format whose header said nothing: the buffer stb_image made, copied
        decoded.assign(data, data + size_t(w) * size_t(h) * 4);
        stbi_image_free(data);
    }
    CheckSize("Texture2D", w, h);
    width_ = w;
    height_ = h;
    format_ = TextureFormat::RGBA32;
    pixels_ = std::move(decoded);
    if (uploaded_) Upload();
    return true;
}

Bytes Texture2D::EncodeToPNG() const {
    Bytes out;
    if (pixels_.empty()) return out;
    int channels = bytesPerPixel();
    int stride = width_ * channels;
    // PNG rows run from the top: start at the last row, with a negative stride.
    const std::uint8_t* top = pixels_.data() + size_t(height_ - 1) * size_t(stride);
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<Bytes*>(ctx);
            o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, width_, height_, channels, top, -stride);
    return out;
}

std::shared_ptr<Texture2D> Texture2D::Placeholder() {
    auto t = std::make_shared<Texture2D>(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) t->SetPixel(x, y, ((x + y) % 2) ? Color{1, 0, 1, 1} : Color{0, 0, 0, 1});
    return t;
}

unsigned Texture2D::NativeTexture() {
    if (!uploaded_) Upload();
    return texture_;
}

}  // namespace VellumEngine
