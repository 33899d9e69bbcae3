/*
 * Passes six physics events on to script functions. Each handler gives CallReporting the matching
 * slot, a label naming class and slot, and the event's argument unchanged. No state is kept
 * between events, so a slot assigned by a script counts from the next event on.
 */
#include "scene/ColliderTrigger.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/ControllerColliderHit.h"
#include "lua/ScriptCallback.h"

namespace Game::Scene {

using QuillLua::CallReporting;

void ColliderTrigger::OnCollisionEnter(const std::shared_ptr<VellumEngine::Collision>& collision) {
    CallReporting(onCollisionEnter, "ColliderTrigger.onCollisionEnter", collision);
}
void ColliderTrigger::OnCollisionExit(const std::shared_ptr<VellumEngine::Collision>& collision) {
    CallReporting(onCollisionExit, "ColliderTrigger.onCollisionExit", collision);
}
void ColliderTrigger::OnCollisionStay(const std::shared_ptr<VellumEngine::Collision>& collision) {
    CallReporting(onCollisionStay, "ColliderTrigger.onCollisionStay", collision);
}
// The trigger events carry a plain Collider pointer, with no share in its ownership, unlike the
// shared_ptr arguments of the collision events.
void ColliderTrigger::OnTriggerEnter(VellumEngine::Collider* other) { CallReporting(onTriggerEnter, "ColliderTrigger.onTriggerEnter", other); }
void ColliderTrigger::OnTriggerExit(VellumEngine::Collider* other) { CallReporting(onTriggerExit, "ColliderTrigger.onTriggerExit", other); }
void ColliderTrigger::OnControllerColliderHit(const std::shared_ptr<VellumEngine::ControllerColliderHit>& hit) {
    CallReporting(onControllerColliderHit, "ColliderTrigger.onControllerColliderHit", hit);
}

}  // namespace Game::Scene
