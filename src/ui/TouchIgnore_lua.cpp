// Script face of TouchIgnore, in the global module.
#include "ui/TouchIgnore.h"

#include "engine/render/Camera.h"
#include "lua/LuaBinder.h"
#include "script/Bindings.h"

namespace Quillbase {

void RegisterTouchIgnore(QuillLua::LuaBinder& b) {
    b.Class<TouchIgnore, VellumEngine::Behaviour>("TouchIgnore")
        .Method("IsRaycastLocationValid", [](TouchIgnore& t, VellumEngine::Vector2 p, VellumEngine::Camera* camera) {
            return t.IsRaycastLocationValid(p, camera);
        })
        .Addable()
        .End();
}

}  // namespace Quillbase
