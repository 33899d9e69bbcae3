#pragma once
#include "engine/render/Texture2D.h"

namespace VellumEngine {

// A texture that a camera draws into; kept on the CPU like every texture here.
class RenderTexture : public Texture2D {
public:
    using Texture2D::Texture2D;
};

}  // namespace VellumEngine
