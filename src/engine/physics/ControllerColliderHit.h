#pragma once
#include "engine/Math.h"
#include "engine/Object.h"

namespace VellumEngine {

class CharacterController;
class Collider;
class GameObject;

// What a character controller ran into during a Move.
class ControllerColliderHit {
public:
    Handle<CharacterController> controller;
    Handle<Collider> collider;      // the collider that was hit
    Handle<GameObject> gameObject;  // its object
    Vector3 point;                  // where, in world space
    Vector3 normal;                 // the hit surface's normal, in world space
    Vector3 moveDirection;          // unit direction of the Move
    float moveLength = 0;           // length of the Move
};

}  // namespace VellumEngine
