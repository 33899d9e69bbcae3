#pragma once
#include <memory>
#include <string>

namespace VellumEngine {

class Texture2D;

// The screen as it stands after the last frame.
class ScreenCapture {
public:
    // An opaque RGB24 copy of the screen; null while rendering is off.
    static std::shared_ptr<Texture2D> CaptureScreenshotAsTexture();
    // Writes it as a PNG file; false with error filled when it cannot.
    static bool WritePNG(const std::string& path, std::string& error);
};

}  // namespace VellumEngine
