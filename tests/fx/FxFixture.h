#pragma once
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/render/Graphics.h"
#include "support/RenderFixture.h"

namespace VellumEngine {
class Camera;
}

namespace QuillTest {

// The renderer with the demo content's effect shaders, and a record of every blit: the
// sizes it read and wrote, the shader, and the "_Offset" / "_offsets" its material held.
class FxFixture : public RenderFixture {
protected:
    struct Step {
        int sourceW, sourceH, destW, destH;
        int destDepth;
        std::string shader;  // "" for a plain copy
        VellumEngine::Vector4 offset, offsets;
        bool toScreen;
    };
    void SetUp() override;
    void Record();
    std::vector<Step> steps;
    // A camera over a scene with a sharp vertical edge: white on the left, black on the right.
    VellumEngine::Camera* EdgeScene(int screenWidth, int screenHeight);
    VellumEngine::Shader* Shipped(const char* name);
};

// The same, with the blurred screenshot's three shaders set up (and dropped after).
class ScreenShotFixture : public FxFixture {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace QuillTest
