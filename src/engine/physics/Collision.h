#pragma once
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace VellumEngine {

class Collider;
class GameObject;
class Rigidbody;

// One point of contact between two colliders, seen from one of them.
struct ContactPoint {
    Vector3 point;
    Vector3 normal;  // unit, pointing from the other collider towards this one
    float separation = 0;  // negative while the two overlap
    Handle<Collider> thisCollider;
    Handle<Collider> otherCollider;
};

// What a collision event tells the object that receives it.
class Collision {
public:
    Handle<Collider> collider;      // the other collider
    Handle<GameObject> gameObject;  // the other collider's object
    Handle<Rigidbody> rigidbody;    // the other collider's body, if it has one
    std::vector<ContactPoint> contacts;
    Vector3 relativeVelocity;  // velocity of the other relative to this one, before the step
    Vector3 impulse;           // total impulse that resolved the contact, towards this one
};

}  // namespace VellumEngine
