#include "scene/ColliderTrigger.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/ControllerColliderHit.h"
#include "lua/ScriptCallback.h"

namespace Game::Scene {

using QuillLua::FireCallback;

void ColliderTrigger::OnCollisionEnter(const std::shared_ptr<VellumEngine::Collision>& collision) {
    FireCallback(onCollisionEnter, "ColliderTrigger.onCollisionEnter", collision);
}
void ColliderTrigger::OnCollisionExit(const std::shared_ptr<VellumEngine::Collision>& collision) {
    FireCallback(onCollisionExit, "ColliderTrigger.onCollisionExit", collision);
}
void ColliderTrigger::OnCollisionStay(const std::shared_ptr<VellumEngine::Collision>& collision) {
    FireCallback(onCollisionStay, "ColliderTrigger.onCollisionStay", collision);
}
void ColliderTrigger::OnTriggerEnter(VellumEngine::Collider* other) { FireCallback(onTriggerEnter, "ColliderTrigger.onTriggerEnter", other); }
void ColliderTrigger::OnTriggerExit(VellumEngine::Collider* other) { FireCallback(onTriggerExit, "ColliderTrigger.onTriggerExit", other); }
void ColliderTrigger::OnControllerColliderHit(const std::shared_ptr<VellumEngine::ControllerColliderHit>& hit) {
    FireCallback(onControllerColliderHit, "ColliderTrigger.onControllerColliderHit", hit);
}

}  // namespace Game::Scene
