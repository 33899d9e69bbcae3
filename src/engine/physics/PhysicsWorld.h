#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/physics/RaycastHit.h"

class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionObject;
class btConstraintSolver;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btOverlapFilterCallback;

namespace VellumEngine {

class Behaviour;
class Collider;
class Collision;
class Component;
class GameObject;
class Rigidbody;
class Transform;

// The Bullet world behind the engine's colliders and bodies. Stepped once per fixed step;
// the collision and trigger events of a step are collected while the step runs and
// delivered to the objects' behaviours after it.
class PhysicsWorld {
public:
    static PhysicsWorld& Instance();
    // The world if anything has made it yet: Bullet's set-up reserves megabytes, which a
    // game without physics never needs (the frame steps only a world that exists).
    static PhysicsWorld* IfCreated();
    ~PhysicsWorld();

    // One fixed step: transforms in, Bullet step, transforms out, events.
    void Step(float seconds);
    // Brings colliders added or moved since the last step into the world (queries call it).
    void Refresh();
    // Forgets every pair and setting (colliders remove themselves as they go).
    void Reset();

    Vector3 gravity() const { return gravity_; }
    void setGravity(const Vector3& g);
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    bool LayersCollide(int layer1, int layer2) const;

    // The nearest collider along the ray within maxDistance whose layer is in the mask.
    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask, bool hitTriggers,
                 RaycastHit& hit);
    // Casts a world-space segment without refreshing first (for callers that refreshed already).
    bool RaycastSegment(const Vector3& from, const Vector3& to, int layerMask, bool hitTriggers, RaycastHit& hit) const;

    btDiscreteDynamicsWorld& bullet() { return *world_; }
    size_t colliderCount() const { return colliders_.size(); }

    // Registration, by the components themselves.
    void Add(Collider* collider);
    void Remove(Collider* collider);
    void Add(Rigidbody* body);
    void Remove(Rigidbody* body);
    // The component's object needs its bodies rebuilt before the next physics use.
    void MarkDirty(Component* component);

private:
    PhysicsWorld();
    struct PairKey {
        const Collider* a;
        const Collider* b;
        bool operator==(const PairKey&) const = default;
    };
    struct PairHash {
        size_t operator()(const PairKey& k) const {
            return std::hash<const void*>()(k.a) * 31 + std::hash<const void*>()(k.b);
        }
    };
    struct Pair {
        Handle<Collider> a, b;
        bool trigger = false;
        std::uint64_t seen = 0;
    };
    enum class EventKind { CollisionEnter, CollisionStay, CollisionExit, TriggerEnter, TriggerStay, TriggerExit };
    struct Event {
        EventKind kind;
        Handle<GameObject> target;
        std::shared_ptr<Collision> collision;
        Handle<Collider> other;
    };

    // The body whose shape the collider is part of: the nearest on its object or an ancestor.
    static Rigidbody* OwnerBody(const Collider* c);
    // Enabled, and its object active in the hierarchy.
    static bool Live(const Collider* c);
    // The collider a contact or ray hit on a collision object stands for (a compound's child).
    static Collider* ColliderAt(const btCollisionObject* object, int childIndex);
    // The colliders of a body: on its object and its descendants, down to the next body.
    static void GatherShapes(const Rigidbody* body, Transform* t, std::vector<Collider*>& out);
    void RebuildBody(Rigidbody* body);
    void RebuildStatic(Collider* collider);
    // Takes the body out of the world with every collider that rides on it.
    void DetachBody(Rigidbody* body, std::vector<Collider*>* detached = nullptr);
    bool UpdateShape(Collider* c);
    void NoticeHierarchyChanges();
    void FollowTransforms();
    void SyncIn();
    void SyncOut();
    void CollectEvents();
    void DeliverEvents();
    void AddPairEvents(Pair& pair, bool entered, const void* manifold);
    void AddPair(Collider* c0, Collider* c1, const void* manifold);
    std::shared_ptr<Collision> MakeCollision(const Collider* self, const Collider* other, const void* manifold) const;
    void PlaceObject(btCollisionObject* object, Collider* collider);
    void TakeOutObject(Collider* collider);

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<btOverlapFilterCallback> layerFilter_;

    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    std::unordered_set<Component*> dirty_;
    std::unordered_set<Component*> waiting_;  // kept out while their object's pose is not finite
    std::unordered_map<PairKey, Pair, PairHash> pairs_;
    std::vector<Event> events_;
    std::uint64_t stepCount_ = 0;
    std::uint64_t seenHierarchy_ = 0;
    Vector3 gravity_{0, -9.81f, 0};
    std::uint32_t layerMatrix_[32];  // bit j of row i: layers i and j collide
    bool stepping_ = false;
};

}  // namespace VellumEngine
