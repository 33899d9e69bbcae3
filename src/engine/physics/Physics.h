#pragma once
#include "engine/Math.h"
#include "engine/physics/RaycastHit.h"

namespace VellumEngine {

// The scripts' face of the physics world: gravity, layer pairs and ray queries.
class Physics {
public:
    static constexpr int kAllLayers = -1;
    static Vector3 gravity();
    static void setGravity(const Vector3& g);
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    static bool queriesHitTriggers;
    // The nearest collider along the ray (direction need not be unit).
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = 1e30f,
                        int layerMask = kAllLayers);
};

}  // namespace VellumEngine
