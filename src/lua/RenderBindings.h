#pragma once

namespace QuillLua {

class LuaBinder;

// Textures, shaders, materials, full-screen passes, cameras and renderers, into the
// module the caller has open (VellumEngine).
void RegisterRenderClasses(LuaBinder& binder);

}  // namespace QuillLua
