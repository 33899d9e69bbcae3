/*
 * Forwards each call to the one PhysicsWorld, which is created on first use; the only state kept
 * here is queriesHitTriggers, which Raycast passes along at each call, so a change counts from the
 * next ray on.
 */
#include "engine/physics/Physics.h"

#include "engine/physics/PhysicsWorld.h"

namespace VellumEngine {

bool Physics::queriesHitTriggers = true;

Vector3 Physics::gravity() { return PhysicsWorld::Instance().gravity(); }
void Physics::setGravity(const Vector3& g) { PhysicsWorld::Instance().setGravity(g); }
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    PhysicsWorld::Instance().IgnoreLayerCollision(layer1, layer2, ignore);
}
bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    return PhysicsWorld::Instance().GetIgnoreLayerCollision(layer1, layer2);
}
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance, int layerMask) {
    return PhysicsWorld::Instance().Raycast(origin, direction, maxDistance, layerMask, queriesHitTriggers, hit);
}

}  // namespace VellumEngine
