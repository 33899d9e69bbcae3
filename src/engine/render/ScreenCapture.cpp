#include "engine/render/ScreenCapture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/render/FrameRenderer.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace VellumEngine {

std::shared_ptr<Texture2D> ScreenCapture::CaptureScreenshotAsTexture() {
    FrameRenderer::BeforeRead(nullptr);  // the last frame's picture, drawn now if it was not
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return nullptr;
    RenderTexture& screen = device.screen();
    auto picture = std::make_shared<Texture2D>(screen.width(), screen.height(), TextureFormat::RGB24);
    RenderTexture* previous = RenderTexture::active();
    RenderTexture::setActive(&screen);
    picture->ReadPixels(Rect{0, 0, float(screen.width()), float(screen.height())}, 0, 0);
    RenderTexture::setActive(previous);
    return picture;
}

bool ScreenCapture::WritePNG(const std::string& path, std::string& error) {
    auto picture = CaptureScreenshotAsTexture();
    if (!picture) {
        error = "rendering is off, there is no screen to write";
        return false;
    }
    Bytes png = picture->EncodeToPNG();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose flushes buffered data, so a full disk may show only here. It stands before && so that
    // the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

}  // namespace VellumEngine
