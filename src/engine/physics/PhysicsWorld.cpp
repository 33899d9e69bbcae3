/*
 * Keeps a Bullet world in step with the scene and turns its contacts into script events.
 * Components register through Add and are marked dirty on change; Refresh rebuilds the Bullet
 * objects of marked scene objects and moves those that follow their transforms. Step copies script
 * moves in, simulates, copies poses out, compares touching pairs with those remembered in pairs_,
 * and delivers the events last. A ray query refreshes first, so it sees the current scene. The
 * user pointer and user index written on a Bullet object tie it back to its collider and layer.
 */
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <exception>

#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"

namespace VellumEngine {

namespace {
// Colliders closer than this count as touching (Bullet keeps contacts a little apart).
constexpr float kContactOffset = 0.01f;

// Layers live in the collision objects' user index; pairs of ignored layers never form.
class LayerFilter : public btOverlapFilterCallback {
public:
    explicit LayerFilter(const PhysicsWorld& world) : world_(world) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        // This callback replaces Bullet's own group and mask test, so that test is repeated here:
        // each side's mask must accept the other's group before the layers are asked.
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return world_.LayersCollide(o0->getUserIndex(), o1->getUserIndex());
    }

private:
    const PhysicsWorld& world_;
};

class RayCallback : public btCollisionWorld::ClosestRayResultCallback {
public:
    RayCallback(const btVector3& from, const btVector3& to, int mask, bool triggers)
        : ClosestRayResultCallback(from, to), mask_(mask), triggers_(triggers) {}
    // Replaces Bullet's group and mask test for rays: the layer mask and the trigger setting
    // decide instead. Layer 5, for example, passes only if the mask has the bit of value 32.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* collider = static_cast<const Collider*>(object->getUserPointer());
        // A body without a collider carries a null user pointer and cannot be hit.
        if (!collider) return false;
        if (collider->isTrigger() && !triggers_) return false;
        int layer = object->getUserIndex();
        return layer >= 0 && layer < 32 && (mask_ & (1u << layer));
    }

private:
    int mask_;
    bool triggers_;
};

// A destroyed object, or one whose destruction is pending (itself or a parent).
bool Doomed(const GameObject* go) {
    for (const Transform* t = go->transform(); t; t = t->parent())
        if (t->gameObject()->IsDestroyPending() || t->gameObject()->IsDestroyed()) return true;
    return false;
}

// Lets AddPairEvents skip objects on which nobody would receive the event.
bool HasBehaviour(const GameObject* go) {
    for (const auto& c : go->components())
        if (dynamic_cast<const Behaviour*>(c.get())) return true;
    return false;
}

// The Bullet object sits at the centre of the volume, not at the object's origin. With center (0,
// 1, 0) and an unrotated, unscaled object at (5, 0, 0), the pose is at (5, 1, 0). SyncOut has to
// undo this offset.
btTransform PoseOf(const Collider* c) {
    Transform* t = c->transform();
    Vector3 p = t->TransformPoint(c->center());
    return btTransform(ToBullet(t->rotation()), ToBullet(p));
}
}  // namespace

namespace {
// Set by the first call of Instance; null until then, so IfCreated can look without creating a
// world.
PhysicsWorld* created = nullptr;
}

PhysicsWorld& PhysicsWorld::Instance() {
    // Never destroyed: components that die at the end of the process still unregister.
    static PhysicsWorld* world = created = new PhysicsWorld();
    return *world;
}

PhysicsWorld* PhysicsWorld::IfCreated() { return created; }

PhysicsWorld::PhysicsWorld() {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    // The world keeps plain pointers to the four parts made above, so they must exist before it
    // and outlive it.
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    world_->setGravity(ToBullet(gravity_));
    layerFilter_ = std::make_unique<LayerFilter>(*this);
    world_->getPairCache()->setOverlapFilterCallback(layerFilter_.get());
    // Row a, bit b tells whether layers a and b collide; all bits set means every pair does.
    std::fill(std::begin(layerMatrix_), std::end(layerMatrix_), 0xffffffffu);
}

PhysicsWorld::~PhysicsWorld() = default;

// Forgets pairs and queued events without sending exit events. Registered colliders and bodies
// stay registered.
void PhysicsWorld::Reset() {
    pairs_.clear();
    events_.clear();
    std::fill(std::begin(layerMatrix_), std::end(layerMatrix_), 0xffffffffu);
    setGravity({0, -9.81f, 0});
}

// ---- settings ----

void PhysicsWorld::setGravity(const Vector3& g) {
    if (!IsFinite(g)) {
        Console::Write(LogType::Warning, "Physics gravity must be finite; it is left as it was.");
        return;
    }
    gravity_ = g;
    world_->setGravity(ToBullet(g));
    // Bullet's setGravity reaches only bodies that are in its world, so every registered body also
    // applies its settings again.
    for (Rigidbody* b : bodies_) b->ApplySettings();
}

void PhysicsWorld::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) {
        Console::Write(LogType::Error, "Layer numbers must be between 0 and 31.");
        return;
    }
    // Called in both directions to keep the matrix symmetric: ignoring layers 3 and 8 clears bit 8
    // of row 3 and bit 3 of row 8.
    auto set = [&](int a, int b) {
        if (ignore) layerMatrix_[a] &= ~(1u << b);
        else layerMatrix_[a] |= 1u << b;
    };
    set(layer1, layer2);
    set(layer2, layer1);
    // Existing pairs of those layers go; the broadphase filter decides anew.
    for (Collider* c : colliders_)
        if (c->gameObject() && (c->gameObject()->layer == layer1 || c->gameObject()->layer == layer2)) MarkDirty(c);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layer1, int layer2) const { return !LayersCollide(layer1, layer2); }

bool PhysicsWorld::LayersCollide(int layer1, int layer2) const {
    // Numbers outside the matrix count as colliding, so GetIgnoreLayerCollision answers false for
    // them.
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return true;
    return (layerMatrix_[layer1] >> layer2) & 1u;
}

// ---- registration ----

void PhysicsWorld::Add(Collider* collider) {
    // The collider must be listed before it is marked, since MarkDirty ignores unlisted
    // components. Nothing enters Bullet until the next Refresh.
    colliders_.push_back(collider);
    MarkDirty(collider);
}

void PhysicsWorld::Add(Rigidbody* body) {
    bodies_.push_back(body);
    MarkDirty(body);
}

void PhysicsWorld::TakeOutObject(Collider* collider) {
    // Only the collider's own static object is removed here. If inWorld_ is the body of a
    // rigidbody, the code that handles that body takes it out.
    if (collider->inWorld_ && collider->inWorld_ == collider->staticObject_.get()) world_->removeCollisionObject(collider->inWorld_);
    collider->inWorld_ = nullptr;
}

void PhysicsWorld::Remove(Collider* collider) {
    auto it = std::find(colliders_.begin(), colliders_.end(), collider);
    // Already removed or never attached: nothing to undo.
    if (it == colliders_.end()) return;
    colliders_.erase(it);
    dirty_.erase(collider);
    waiting_.erase(collider);
    TakeOutObject(collider);
    if (Rigidbody* rb = collider->rigidbody_) {
        // The body loses its shape: out of the world until its object is rebuilt.
        if (rb->inWorld_) world_->removeRigidBody(rb->body_.get());
        rb->inWorld_ = false;
        rb->collider_ = nullptr;
        // The collider may free its shape right after this call, so the body must not go on
        // pointing at it, nor its user pointer at the collider.
        rb->body_->setCollisionShape(rb->placeholderShape_.get());
        rb->body_->setUserPointer(nullptr);
        // The rebuild may then choose another collider of the object as the body's shape.
        dirty_.insert(rb);
    }
    collider->rigidbody_ = nullptr;
}

void PhysicsWorld::Remove(Rigidbody* body) {
    auto it = std::find(bodies_.begin(), bodies_.end(), body);
    if (it == bodies_.end()) return;
    bodies_.erase(it);
    dirty_.erase(body);
    waiting_.erase(body);
    if (body->inWorld_) world_->removeRigidBody(body->body_.get());
    body->inWorld_ = false;
    if (Collider* c = body->collider_) {
        c->rigidbody_ = nullptr;
        // This pointed at the Bullet body, which goes away with the rigidbody.
        c->inWorld_ = nullptr;
        dirty_.insert(c);  // it goes on as a static collider
    }
    body->collider_ = nullptr;
}

// Only a request, carried out by the next Refresh; several marks on one object before that cost a
// single rebuild.
void PhysicsWorld::MarkDirty(Component* component) {
    if (!component) return;
    // Only registered components: a component being destroyed is no longer in the lists.
    bool known = std::find(colliders_.begin(), colliders_.end(), component) != colliders_.end() ||
                 std::find(bodies_.begin(), bodies_.end(), component) != bodies_.end();
    if (known) dirty_.insert(component);
}

// ---- building bodies ----

void PhysicsWorld::DetachAll(GameObject* go) {
    // Everything of the object leaves the Bullet world and the links between body and collider are
    // cut, but shapes and static objects are kept for reuse by Rebuild.
    for (Collider* c : colliders_) {
        if (c->gameObject() != go) continue;
        TakeOutObject(c);
        c->rigidbody_ = nullptr;
    }
    for (Rigidbody* b : bodies_) {
        if (b->gameObject() != go) continue;
        if (b->inWorld_) world_->removeRigidBody(b->body_.get());
        b->inWorld_ = false;
        b->collider_ = nullptr;
    }
}

void PhysicsWorld::PlaceObject(btCollisionObject* object, Collider* collider) {
    Transform* t = collider->transform();
    // The synced values record what Bullet was given, so that Refresh notices later changes of
    // pose or layer.
    collider->syncedPosition_ = t->position();
    collider->syncedRotation_ = t->rotation();
    collider->syncedLayer_ = collider->gameObject()->layer;
    object->setUserPointer(collider);
    // The layer filter and the ray callback read the layer from here, so it must be set before the
    // object is added to the world, when its pairs start to form.
    object->setUserIndex(collider->syncedLayer_);
    object->setWorldTransform(PoseOf(collider));
    // Keeping both poses equal stops Bullet from reading the placement as movement and deriving a
    // velocity from it.
    object->setInterpolationWorldTransform(object->getWorldTransform());
}

void PhysicsWorld::Rebuild(GameObject* go) {
    // Starts from nothing and adds the object back from its present components. With a rigidbody
    // and three enabled colliders, the first in component order becomes the body's shape and the
    // other two become static objects.
    DetachAll(go);
    Rigidbody* rb = nullptr;
    for (Rigidbody* b : bodies_)
        if (b->gameObject() == go && !b->IsDestroyed()) {
            rb = b;
            break;
        }
    Collider* primary = nullptr;
    Vector3 scale = go->transform()->lossyScale();
    bool poseFinite = IsFinite(go->transform()->position()) && IsFinite(go->transform()->rotation()) && IsFinite(scale);
    if (!poseFinite) {
        Console::Write(LogType::Warning, "The position of " + go->name() + " is not finite; its colliders stay out of the physics world.");
        // Refresh looks at the waiting set each time and marks these again once the whole pose is
        // finite, so waiting alone does not repeat the warning.
        for (Collider* c : colliders_)
            if (c->gameObject() == go) waiting_.insert(c);
        if (rb) waiting_.insert(rb);
        return;
    }
    for (const auto& comp : go->components()) {
        auto* c = dynamic_cast<Collider*>(comp.get());
        if (!c || c->IsDestroyed() || !c->enabled()) continue;
        if (std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end()) continue;
        // A shape is built for one scale, so it is made anew only after a size change or when the
        // scale differs from the one it was built for.
        if (c->shapeDirty_ || !(c->shapeScale_ == scale)) {
            // The assignment frees the old shape. Its users were taken out of the world by
            // DetachAll; the static object gets the new shape just below, and the body gets its
            // own after the loop.
            c->shape_ = c->MakeShape(scale);
            c->shapeScale_ = scale;
            c->shapeDirty_ = false;
            if (c->staticObject_) c->staticObject_->setCollisionShape(c->shape_.get());
        }
        if (rb && !primary) {
            primary = c;
            rb->collider_ = c;
            c->rigidbody_ = rb;
            continue;
        }
        if (!c->staticObject_) {
            c->staticObject_ = std::make_unique<btCollisionObject>();
            c->staticObject_->setCollisionShape(c->shape_.get());
        }
        btCollisionObject* o = c->staticObject_.get();
        // A character controller moves by itself: kinematic, so that it meets static triggers.
        bool moving = dynamic_cast<CharacterController*>(c) != nullptr;
        int flags = moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
        // Bullet still finds the contacts of such an object, which the trigger events need, but
        // does not push anything apart.
        if (c->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        o->setCollisionFlags(flags);
        PlaceObject(o, c);
        if (moving) {
            // Bullet skips a pair when both sides are asleep; a controller that never sleeps keeps
            // its pairs checked.
            o->setActivationState(DISABLE_DEACTIVATION);
            world_->addCollisionObject(o, btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::AllFilter);
        } else {
            // Leaving out the static group means two static colliders never form a pair, while a
            // controller, in the kinematic group, still meets them.
            world_->addCollisionObject(o, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        }
        c->inWorld_ = o;
    }
    if (!rb) return;
    btRigidBody* body = rb->body_.get();
    // Bullet does not add a rigid body that has no shape, so the placeholder stands in when the
    // object has no usable collider.
    body->setCollisionShape(primary ? primary->shape_.get() : rb->placeholderShape_.get());
    rb->ApplySettings();
    Transform* t = go->transform();
    // Records the present pose as already known, so that SyncIn does not take it for a move by a
    // script.
    rb->writtenPosition_ = t->position();
    rb->writtenRotation_ = t->rotation();
    if (primary) {
        PlaceObject(body, primary);
        primary->inWorld_ = body;
    } else {
        // Without a collider the pose is that of the object itself, and the null user pointer
        // makes rays and events pass the body over.
        body->setUserPointer(nullptr);
        body->setUserIndex(go->layer);
        body->setWorldTransform(btTransform(ToBullet(t->rotation()), ToBullet(t->position())));
        body->setInterpolationWorldTransform(body->getWorldTransform());
    }
    // Mask 0 lets a body without a collider move but meet nothing. A kinematic body leaves out
    // static objects, and a dynamic one gets Bullet's default groups.
    if (!primary) world_->addRigidBody(body, btBroadphaseProxy::DefaultFilter, 0);  // moves, touches nothing
    else if (rb->isKinematic()) world_->addRigidBody(body, btBroadphaseProxy::KinematicFilter,
                                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    else world_->addRigidBody(body);
    rb->inWorld_ = true;
}

void PhysicsWorld::Refresh() {
    // Components whose pose has become finite again go back among the dirty ones and are rebuilt
    // in this same call.
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        Transform* t = (*it)->transform();
        if (IsFinite(t->position()) && IsFinite(t->rotation()) && IsFinite(t->lossyScale())) {
            dirty_.insert(*it);
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    if (!dirty_.empty()) {
        std::vector<GameObject*> objects;
        for (Component* c : dirty_)
            if (GameObject* go = c->gameObject(); go && !go->IsDestroyed()) objects.push_back(go);
        // Cleared before the rebuilds, so a mark made during one of them is kept for the next
        // round.
        dirty_.clear();
        std::sort(objects.begin(), objects.end());
        // A body and two colliders marked on one object give three equal entries; only one may
        // stay, or the object would be rebuilt three times.
        objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
        for (GameObject* go : objects) Rebuild(go);
    }
    // Static colliders and kinematic bodies follow their transforms.
    for (Collider* c : colliders_) {
        btCollisionObject* o = c->inWorld_;
        if (!o) continue;
        Transform* t = c->transform();
        // Moving the Bullet object is not enough here: the shape depends on the scale, and the
        // pairs were filtered by the old layer.
        if (c->gameObject()->layer != c->syncedLayer_ || !(t->lossyScale() == c->shapeScale_)) {
            dirty_.insert(c);  // rebuilt below, bodies too
            continue;
        }
        Rigidbody* rb = c->rigidbody_;
        // Dynamic bodies are driven by the simulation; SyncIn handles the case where a script
        // moves one.
        if (rb && !rb->isKinematic()) continue;
        Vector3 p = t->position();
        Quaternion q = t->rotation();
        bool moved = !(p == c->syncedPosition_) || !(q.x == c->syncedRotation_.x && q.y == c->syncedRotation_.y &&
                                                     q.z == c->syncedRotation_.z && q.w == c->syncedRotation_.w);
        if (!moved) continue;
        if (!IsFinite(p) || !IsFinite(q)) {
            Console::Write(LogType::Warning, "The position of " + c->name() + " is not finite; its collider keeps its last pose.");
            c->syncedPosition_ = p;  // warn once per change
            c->syncedRotation_ = q;
            continue;
        }
        c->syncedPosition_ = p;
        c->syncedRotation_ = q;
        o->setWorldTransform(PoseOf(c));
        // A ray can be cast between steps, so the broadphase box must follow the new pose now and
        // not at the next simulation.
        world_->updateSingleAabb(o);
    }
    // The next round finds these settled, because Rebuild stores the new layer and scale, or
    // leaves the object out of the world if its scale is not finite.
    if (!dirty_.empty()) Refresh();  // layer or scale changes found above
}

void PhysicsWorld::SyncIn() {
    Refresh();
    for (Rigidbody* b : bodies_) {
        if (!b->inWorld_ || b->isKinematic()) continue;
        btRigidBody* body = b->body_.get();
        Transform* t = b->transform();
        Vector3 p = t->position();
        Quaternion q = t->rotation();
        // The transform is compared with what SyncOut or Rebuild last recorded. If SyncOut left y
        // at 2 and a script set it to 10, the body jumps to 10; if nothing changed, Bullet's own
        // pose stands.
        bool moved = !(p == b->writtenPosition_) || !(q.x == b->writtenRotation_.x && q.y == b->writtenRotation_.y &&
                                                      q.z == b->writtenRotation_.z && q.w == b->writtenRotation_.w);
        if (moved) {
            if (IsFinite(p) && IsFinite(q)) {
                // Moved by a script: the body jumps there.
                btTransform pose = b->collider_ ? PoseOf(b->collider_) : btTransform(ToBullet(q), ToBullet(p));
                body->setWorldTransform(pose);
                body->setInterpolationWorldTransform(pose);
                // A sleeping body would otherwise stay asleep at its new place, even in mid-air.
                body->activate(true);
            } else {
                Console::Write(LogType::Warning, "The position of " + b->name() + " is not finite; its body keeps its last pose.");
            }
            b->writtenPosition_ = p;
            b->writtenRotation_ = q;
        }
        // Saved now because the solver changes the velocity on impact, while collision events
        // report the speed at which the two met.
        b->velocityBeforeStep_ = FromBullet(body->getLinearVelocity());
    }
}

void PhysicsWorld::SyncOut() {
    for (Rigidbody* b : bodies_) {
        if (!b->inWorld_ || b->isKinematic()) continue;
        btRigidBody* body = b->body_.get();
        const btTransform& pose = body->getWorldTransform();
        Quaternion q = FromBullet(pose.getRotation());
        Vector3 p = FromBullet(pose.getOrigin());
        Transform* t = b->transform();
        // Undoes the offset from PoseOf. With center (0, 1, 0), scale 2 and no rotation, a body at
        // y = 5 puts the object at y = 3.
        if (b->collider_) p = p - q * Scaled(b->collider_->center(), t->lossyScale());
        if (!IsFinite(p) || !IsFinite(q) || !IsFinite(FromBullet(body->getLinearVelocity()))) {
            // Never let a broken body spread into the scene: back to its last pose, at rest.
            Console::Write(LogType::Warning, "The body of " + b->name() + " lost its finite state; it is reset to rest.");
            btTransform back = b->collider_ ? PoseOf(b->collider_) : btTransform(ToBullet(t->rotation()), ToBullet(t->position()));
            body->setWorldTransform(back);
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
            continue;
        }
        t->setPosition(p);
        t->setRotation(q);
        // Read back instead of storing p and q: SyncIn compares exactly, and rounding inside the
        // transform must not look like a move by a script.
        b->writtenPosition_ = t->position();
        b->writtenRotation_ = t->rotation();
    }
}

// ---- events ----

std::shared_ptr<Collision> PhysicsWorld::MakeCollision(const Collider* self, const Collider* other, const void* m,
                                                       bool selfIsA) const {
    auto* manifold = static_cast<const btPersistentManifold*>(m);
    auto col = std::make_shared<Collision>();
    col->collider = const_cast<Collider*>(other);
    col->gameObject = other->gameObject();
    col->rigidbody = other->rigidbody_;
    Vector3 selfVel = self->rigidbody_ ? self->rigidbody_->velocityBeforeStep_ : Vector3{};
    Vector3 otherVel = other->rigidbody_ ? other->rigidbody_->velocityBeforeStep_ : Vector3{};
    col->relativeVelocity = otherVel - selfVel;
    // Exit events have no manifold: they carry the other side and the relative velocity, but no
    // contacts and a zero impulse.
    if (!manifold) return col;
    for (int i = 0; i < manifold->getNumContacts(); ++i) {
        const btManifoldPoint& pt = manifold->getContactPoint(i);
        // Bullet's normal points from the second object towards the first.
        Vector3 n = FromBullet(pt.m_normalWorldOnB) * (selfIsA ? 1.0f : -1.0f);
        ContactPoint cp;
        // Bullet gives one point on each surface; the event reports the middle between them.
        cp.point = FromBullet((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5);
        cp.normal = n;
        cp.separation = float(pt.getDistance());
        cp.thisCollider = const_cast<Collider*>(self);
        cp.otherCollider = const_cast<Collider*>(other);
        col->contacts.push_back(cp);
        // Adds up the impulses along the normals, without friction: two contacts of 3 and 2 with
        // an upward normal give (0, 5, 0).
        col->impulse = col->impulse + n * float(pt.getAppliedImpulse());
    }
    return col;
}

// Queues one event for each side that has a behaviour. A null manifold means the pair has ended,
// whatever entered says.
void PhysicsWorld::AddPairEvents(Pair& pair, bool entered, const void* manifold) {
    Collider* a = pair.a.get();
    Collider* b = pair.b.get();
    if (!a || !b) return;
    // Pairs are ordered by address and Bullet orders its bodies in its own way, so the side the
    // normal belongs to has to be looked up.
    bool aIsBody0 = manifold && static_cast<const btPersistentManifold*>(manifold)->getBody0()->getUserPointer() == a;
    for (int side = 0; side < 2; ++side) {
        Collider* self = side == 0 ? a : b;
        Collider* other = side == 0 ? b : a;
        GameObject* go = self->gameObject();
        if (!go || !HasBehaviour(go)) continue;
        Event e;
        e.target = go;
        e.other = other;
        if (pair.trigger) {
            e.kind = manifold == nullptr ? EventKind::TriggerExit : entered ? EventKind::TriggerEnter : EventKind::TriggerStay;
        } else {
            e.kind = manifold == nullptr ? EventKind::CollisionExit : entered ? EventKind::CollisionEnter : EventKind::CollisionStay;
            e.collision = MakeCollision(self, other, manifold, side == 0 ? aIsBody0 : !aIsBody0);
        }
        events_.push_back(std::move(e));
    }
}

void PhysicsWorld::CollectEvents() {
    // Each pair seen below is stamped with this number; a pair with an older stamp is no longer
    // touching.
    ++stepCount_;
    int count = dispatcher_->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        auto* c0 = static_cast<Collider*>(m->getBody0()->getUserPointer());
        auto* c1 = static_cast<Collider*>(m->getBody1()->getUserPointer());
        if (!c0 || !c1 || c0 == c1) continue;
        bool trigger = c0->isTrigger() || c1->isTrigger();
        // Solid contacts count only where a dynamic body takes part (not a controller on a floor).
        auto dynamic = [](const Collider* c) { return c->rigidbody_ && !c->rigidbody_->isKinematic(); };
        if (!trigger && !dynamic(c0) && !dynamic(c1)) continue;
        // A trigger needs real overlap, while solids may be slightly apart: a gap of 0.005 counts
        // as touching for solids but not for a trigger.
        float threshold = trigger ? 0.0f : kContactOffset;
        bool touching = false;
        for (int j = 0; j < m->getNumContacts() && !touching; ++j) touching = m->getContactPoint(j).getDistance() < threshold;
        if (!touching) continue;
        // Ordering by address gives the same key whichever way round Bullet lists the two
        // colliders.
        PairKey key{std::min(c0, c1), std::max(c0, c1)};
        auto [it, inserted] = pairs_.try_emplace(key);
        Pair& pair = it->second;
        if (!inserted && (pair.a.get() != key.a || pair.b.get() != key.b)) inserted = true;  // a new collider at an old address
        if (!inserted && pair.trigger != trigger && pair.seen != stepCount_) {
            AddPairEvents(pair, false, nullptr);  // turned into (or out of) a trigger: the old kind ends
            inserted = true;
        }
        if (inserted) {
            pair.a = const_cast<Collider*>(key.a);
            pair.b = const_cast<Collider*>(key.b);
            pair.trigger = trigger;
        } else if (pair.seen == stepCount_) {
            continue;  // a second manifold of the same pair
        }
        pair.seen = stepCount_;
        AddPairEvents(pair, inserted, m);
    }
    // Pairs not stamped in this step get their exit event and are forgotten.
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        Pair& pair = it->second;
        if (pair.seen == stepCount_) {
            ++it;
            continue;
        }
        AddPairEvents(pair, false, nullptr);  // ended (nothing when a side is gone)
        it = pairs_.erase(it);
    }
}

void PhysicsWorld::DeliverEvents() {
    std::vector<Event> events;
    // Handlers run on a list of their own, so events queued by a step that a handler starts cannot
    // disturb this loop.
    events.swap(events_);
    for (const Event& e : events) {
        GameObject* go = e.target.get();
        if (!go || Doomed(go)) continue;
        auto components = go->components();  // a handler may add or remove components
        for (const auto& comp : components) {
            auto* b = dynamic_cast<Behaviour*>(comp.get());
            // Checked again before every call, because an earlier handler may have destroyed this
            // behaviour, its object or a parent.
            if (!b || b->IsDestroyed() || b->IsDestroyPending() || Doomed(go)) continue;
            // One throwing handler is logged and the remaining ones still run.
            try {
                switch (e.kind) {
                    case EventKind::CollisionEnter: b->OnCollisionEnter(e.collision); break;
                    case EventKind::CollisionStay: b->OnCollisionStay(e.collision); break;
                    case EventKind::CollisionExit: b->OnCollisionExit(e.collision); break;
                    // The other collider may be gone by now through an earlier handler, in which
                    // case the behaviour gets null.
                    case EventKind::TriggerEnter: b->OnTriggerEnter(e.other.get()); break;
                    case EventKind::TriggerStay: b->OnTriggerStay(e.other.get()); break;
                    case EventKind::TriggerExit: b->OnTriggerExit(e.other.get()); break;
                }
            } catch (const std::exception& ex) {
                Console::Write(LogType::Exception, ex.what(), "a physics event of " + go->name());
            }
        }
    }
}

void PhysicsWorld::Step(float seconds) {
    // Written as a negation so that NaN is refused along with zero and negative times.
    if (stepping_ || !(seconds > 0)) return;
    // Remembered pairs still need a step after the last collider has gone, so that CollectEvents
    // can drop them.
    if (colliders_.empty() && bodies_.empty() && pairs_.empty()) return;  // nothing to move: no work, no allocation
    stepping_ = true;
    SyncIn();
    // With 0 as the maximum number of substeps, Bullet makes a single step of exactly this length
    // instead of dividing the time into fixed steps.
    world_->stepSimulation(seconds, 0);
    SyncOut();
    CollectEvents();
    // Cleared before delivery, so handlers run with the step complete: transforms hold the new
    // poses, and a handler may itself call Step.
    stepping_ = false;
    DeliverEvents();
}

// ---- queries ----

bool PhysicsWorld::RaycastSegment(const Vector3& from, const Vector3& to, int layerMask, bool hitTriggers, RaycastHit& hit) const {
    btVector3 a = ToBullet(from), b = ToBullet(to);
    RayCallback cb(a, b, layerMask, hitTriggers);
    world_->rayTest(a, b, cb);
    if (!cb.hasHit()) return false;
    // Never null, because RayCallback refuses objects without a collider.
    auto* c = static_cast<Collider*>(cb.m_collisionObject->getUserPointer());
    hit.collider = c;
    hit.rigidbody = c->attachedRigidbody();
    hit.point = FromBullet(cb.m_hitPointWorld);
    hit.normal = FromBullet(cb.m_hitNormalWorld.normalized());
    Vector3 d = to - from;
    // The fraction runs from 0 to 1 along the segment: 0.25 of a segment 10 long is a distance of
    // 2.5.
    hit.distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * float(cb.m_closestHitFraction);
    return true;
}

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask, bool hitTriggers,
                           RaycastHit& hit) {
    if (!IsFinite(origin) || !IsFinite(direction) || std::isnan(maxDistance)) return false;
    float len = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (len <= 0) return false;
    // Bullet needs a finite segment; "infinity" reaches far past any scene.
    float reach = std::min(maxDistance, 1e6f);
    if (reach <= 0) return false;
    // Brings in transform and component changes made since the last step before the ray is tested.
    Refresh();
    // Dividing by the length makes any direction usable: (0, 0, 2) with a reach of 10 ends the
    // segment at an offset of (0, 0, 10).
    return RaycastSegment(origin, origin + direction * (reach / len), layerMask, hitTriggers, hit);
}

}  // namespace VellumEngine
