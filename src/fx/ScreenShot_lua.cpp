// Script face of the blurred screenshot: ScreenShot, in the global module.
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "fx/ScreenShot.h"
#include "lua/LuaBinder.h"

namespace Quillbase {

// The functions and shaders are static members, so scripts use them on the class itself; an
// instance carries no state.
void RegisterScreenShot(QuillLua::LuaBinder& b) {
    using namespace QuillLua;
    using namespace VellumEngine;
    // Does the same job as Keep in ScreenShot.cpp, which is local to that file. The properties
    // below replace one shader at a time, where setup replaces all three, and a null pointer
    // empties the slot.
    auto keep = [](Shader* s) { return s ? std::static_pointer_cast<Shader>(s->shared_from_this()) : nullptr; };
    b.Class<ScreenShot>("ScreenShot")
        .Constructor([] { return std::make_shared<ScreenShot>(); })
        .StaticMethod("setup", [](Shader* s1, Shader* s2, Shader* s3) { ScreenShot::setup(s1, s2, s3); })
        .StaticMethod("GenerateBlurBlendColorScreenShot", Defaults(1),
                      [](Camera* camera, Color blendColor, std::optional<float> spreadRange) {
                          // A lambda does not carry over the C++ default argument, so the 3.0 is
                          // repeated here and has to match the one in ScreenShot.h.
                          return ScreenShot::GenerateBlurBlendColorScreenShot(camera, blendColor, spreadRange.value_or(3.0f));
                      })
        .StaticMethod("CaptureCamera", [](Camera* camera) { return ScreenShot::CaptureCamera(camera); })
        .StaticProperty("bc", [] { return ScreenShot::bc; }, [keep](Shader* s) { ScreenShot::bc = keep(s); })
        .StaticProperty("gb", [] { return ScreenShot::gb; }, [keep](Shader* s) { ScreenShot::gb = keep(s); })
        .StaticProperty("sp", [] { return ScreenShot::sp; }, [keep](Shader* s) { ScreenShot::sp = keep(s); })
        .End();
}

}  // namespace Quillbase
