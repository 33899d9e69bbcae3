#pragma once
#include <memory>

#include "engine/Math.h"

namespace VellumEngine {
class Camera;
class RenderTexture;
class Shader;
class Texture2D;
}  // namespace VellumEngine

namespace Quillbase {

// One-off pictures of what a camera sees: a blurred and tinted one at half the camera's
// size, and a plain RGB copy at full size. The three shaders of the blurred picture are
// handed over once with setup: bc tints ("_Color", "_NewAlpha"), gb blurs one diagonal
// step ("_Offset"), sp copies. Everything is class-level; an instance holds nothing.
class ScreenShot {
public:
    static std::shared_ptr<VellumEngine::Shader> bc, gb, sp;

    static void setup(VellumEngine::Shader* shader1, VellumEngine::Shader* shader2, VellumEngine::Shader* shader3);
    // A new render texture of half the camera's pixel size (the caller's), or null after
    // one of the refusals, each with its console line.
    static std::shared_ptr<VellumEngine::RenderTexture> GenerateBlurBlendColorScreenShot(VellumEngine::Camera* camera,
                                                                                         const VellumEngine::Color& blendColor,
                                                                                         float spreadRange = 3.0f);
    // A new readable RGB24 texture of the camera's pixel size (the caller's).
    static std::shared_ptr<VellumEngine::Texture2D> CaptureCamera(VellumEngine::Camera* camera);
};

}  // namespace Quillbase
