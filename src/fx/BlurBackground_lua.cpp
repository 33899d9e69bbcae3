// Script face of the camera blur: BlurBackground, in the global module.
#include "engine/render/Shader.h"
#include "fx/BlurBackground.h"
#include "lua/LuaBinder.h"

namespace Quillbase {

void RegisterBlurBackground(QuillLua::LuaBinder& b) {
    using namespace VellumEngine;
    b.Class<BlurBackground, Behaviour>("BlurBackground")
        .Method("Init", [](BlurBackground& self, Shader* sample, Shader* blur, Shader* blend) { return self.Init(sample, blur, blend); })
        .Field("_SpreadRange", &BlurBackground::_SpreadRange)
        .Field("_BlendColor", &BlurBackground::_BlendColor)
        .Addable()
        .End();
}

}  // namespace Quillbase
