/*
 * Holds what textures share: size checks, sampling settings and binding. The setters only mark the
 * sampling as changed; Bind gets the GL texture from the subclass's NativeTexture and then sends
 * the settings if they are marked.
 */
#include "engine/render/Texture.h"

#include <fmt/format.h>
#include <stdexcept>

#include "engine/render/GlFunctions.h"
#include "engine/render/GraphicsDevice.h"

namespace VellumEngine {

Texture::Texture(int width, int height) : width_(width), height_(height) {}

Texture::~Texture() { ReleaseTexture(); }

void Texture::ReleaseTexture() {
    if (texture_) GraphicsDevice::Instance().DeleteTexture(texture_);
    texture_ = 0;
    // A GL texture made later starts with GL's own sampling defaults, so the settings must be sent
    // again.
    samplerDirty_ = true;
}

void Texture::CheckSize(const char* what, int width, int height) {
    int limit = GraphicsDevice::Instance().maxTextureSize();
    if (width <= 0 || height <= 0 || width > limit || height > limit)
        throw std::invalid_argument(fmt::format("{}: invalid size {} x {} (1 to {} pixels a side)", what, width, height, limit));
}

void Texture::setFilterMode(FilterMode mode) {
    // Or-ing keeps a change still waiting from an earlier setter call.
    samplerDirty_ |= mode != filterMode_;
    filterMode_ = mode;
}

void Texture::setWrapMode(TextureWrapMode mode) {
    samplerDirty_ |= mode != wrapMode_;
    wrapMode_ = mode;
}

Vector4 Texture::texelSize() const { return {1.0f / float(width_), 1.0f / float(height_), float(width_), float(height_)}; }

unsigned Texture::Bind(int unit) {
    // Comes before the unit is chosen because Texture2D may upload here, binding itself to
    // whichever unit is active at that moment.
    unsigned id = NativeTexture();
    if (!id) return 0;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, id);
    if (samplerDirty_) {
        GLint filter = filterMode_ == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        GLint wrap = wrapMode_ == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE
                     : wrapMode_ == TextureWrapMode::Mirror ? GL_MIRRORED_REPEAT
                                                             : GL_REPEAT;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        // GL stores these parameters with the texture object, so later binds need not repeat them.
        samplerDirty_ = false;
    }
    return id;
}

}  // namespace VellumEngine
