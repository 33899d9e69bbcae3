// Script face of the scene lighting: SceneLightMgr, in the global module.
#include "fx/SceneLightMgr.h"
#include "lua/LuaBinder.h"

namespace Quillbase {

// Gives scripts each setting of SceneLightSettings under its C++ name. No setter needs to push a
// change to the shaders, because UpdateLight reads the settings again every frame. Clone copies
// the struct as a whole, but this list is kept by hand: a new setting stays out of the scripts'
// reach until it has a row here.
void RegisterSceneLightMgr(QuillLua::LuaBinder& b) {
    using S = SceneLightMgr;
    // The strings are the names scripts use, so renaming one breaks them.
    b.Class<S, VellumEngine::Behaviour>("SceneLightMgr")
        .Field("_Ambient", &S::_Ambient)
        .Field("_AmbientIntensity", &S::_AmbientIntensity)
        .Field("_CharDiffuse", &S::_CharDiffuse)
        .Field("_CharDiffuseIntensity", &S::_CharDiffuseIntensity)
        .Field("_CharSpecular", &S::_CharSpecular)
        .Field("_CharSpecularIntensity", &S::_CharSpecularIntensity)
        .Field("_ObjDiffuse", &S::_ObjDiffuse)
        .Field("_ObjDiffuseIntensity", &S::_ObjDiffuseIntensity)
        .Field("_ObjSpecular", &S::_ObjSpecular)
        .Field("_ObjSpecularIntensity", &S::_ObjSpecularIntensity)
        .Field("_HarmoneyColor", &S::_HarmoneyColor)
        .Field("_FogEnable", &S::_FogEnable)
        .Field("_FogStart", &S::_FogStart)
        .Field("_FogEnd", &S::_FogEnd)
        .Field("_FogIntensity", &S::_FogIntensity)
        .Field("_FogColor1", &S::_FogColor1)
        .Field("_FogColor2", &S::_FogColor2)
        .Field("_FogVaryCenter", &S::_FogVaryCenter)
        .Field("_FogVaryRange", &S::_FogVaryRange)
        .Addable()
        .End();
}

}  // namespace Quillbase
