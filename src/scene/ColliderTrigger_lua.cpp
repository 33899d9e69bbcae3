// Script face of the physics relay: Game.Scene.ColliderTrigger.
#include "lua/LuaBinder.h"
#include "scene/ColliderTrigger.h"

namespace Game::Scene {

void RegisterColliderTrigger(QuillLua::LuaBinder& b) {
    using C = ColliderTrigger;
    // Scripts assign their functions to these fields, and the native handlers read the same
    // members when an event comes. The handlers themselves are not bound here, so this
    // registration gives scripts only the slots.
    b.Class<C, VellumEngine::Behaviour>("ColliderTrigger")
        .Field("onCollisionEnter", &C::onCollisionEnter)
        .Field("onCollisionExit", &C::onCollisionExit)
        .Field("onCollisionStay", &C::onCollisionStay)
        .Field("onTriggerEnter", &C::onTriggerEnter)
        .Field("onTriggerExit", &C::onTriggerExit)
        .Field("onControllerColliderHit", &C::onControllerColliderHit)
        .Addable()
        .End();
}

}  // namespace Game::Scene
