#pragma once
#include "engine/Math.h"
#include "engine/Object.h"

namespace VellumEngine {

class Collider;
class Rigidbody;

// The nearest collider that a ray met.
struct RaycastHit {
    Handle<Collider> collider;
    Handle<Rigidbody> rigidbody;
    Vector3 point;
    Vector3 normal;
    float distance = 0;
};

}  // namespace VellumEngine
