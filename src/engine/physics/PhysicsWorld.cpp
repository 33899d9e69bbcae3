#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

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
    // Which child of a compound the nearest hit is on.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        btScalar fraction = ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
        childIndex = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        return fraction;
    }
    int childIndex = -1;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* collider = static_cast<const Collider*>(object->getUserPointer());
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

bool HasBehaviour(const GameObject* go) {
    for (const auto& c : go->components())
        if (c->isBehaviour()) return true;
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
    colliders_.push_back(collider);
    collider->registered_ = true;
    MarkDirty(collider);
}

void PhysicsWorld::Add(Rigidbody* body) {
    bodies_.push_back(body);
    body->registered_ = true;
    MarkDirty(body);
}

void PhysicsWorld::TakeOutObject(Collider* collider) {
    // Only the collider's own static object is removed here. If inWorld_ is the body of a
    // rigidbody, the code that handles that body takes it out.
    if (collider->inWorld_ && collider->inWorld_ == collider->staticObject_.get()) world_->removeCollisionObject(collider->inWorld_);
    collider->inWorld_ = nullptr;
}

void PhysicsWorld::DetachBody(Rigidbody* body, std::vector<Collider*>* detached) {
    if (body->inWorld_) world_->removeRigidBody(body->body_.get());
    body->inWorld_ = false;
    for (Collider* c : body->attached_) {
        if (c->rigidbody_ != body) continue;
        TakeOutObject(c);  // a trigger riding on the body
        c->inWorld_ = nullptr;
        c->rigidbody_ = nullptr;
        c->childIndex_ = -1;
        if (detached) detached->push_back(c);
    }
    body->attached_.clear();
    // The compound goes only after nothing in Bullet refers to it.
    body->body_->setCollisionShape(body->placeholderShape_.get());
    body->body_->setUserPointer(nullptr);
    body->collider_ = nullptr;
    body->shapes_.clear();
    body->compound_.reset();
    body->shapesAreTriggers_ = false;
}

void PhysicsWorld::Remove(Collider* collider) {
    if (!collider->registered_) return;
    collider->registered_ = false;
    colliders_.erase(std::find(colliders_.begin(), colliders_.end(), collider));
    dirty_.erase(collider);
    waiting_.erase(collider);
    TakeOutObject(collider);
    if (Rigidbody* rb = collider->rigidbody_) {
        // The body loses a shape: out of the world until it is rebuilt without it.
        DetachBody(rb);
        dirty_.insert(rb);
    }
    collider->rigidbody_ = nullptr;
}

void PhysicsWorld::Remove(Rigidbody* body) {
    if (!body->registered_) return;
    body->registered_ = false;
    bodies_.erase(std::find(bodies_.begin(), bodies_.end(), body));
    dirty_.erase(body);
    waiting_.erase(body);
    std::vector<Collider*> detached;
    DetachBody(body, &detached);
    for (Collider* c : detached) dirty_.insert(c);  // static now, or shapes of a body further up
}

void PhysicsWorld::MarkDirty(Component* component) {
    if (!component) return;
    // Only registered components: a component being destroyed is no longer in the lists.
    auto* c = dynamic_cast<Collider*>(component);
    auto* b = c ? nullptr : dynamic_cast<Rigidbody*>(component);
    if ((c && c->registered_) || (b && b->registered_)) dirty_.insert(component);
}

// ---- building bodies ----

Rigidbody* PhysicsWorld::OwnerBody(const Collider* c) {
    // A character controller moves by itself: never part of a body.
    if (dynamic_cast<const CharacterController*>(c)) return nullptr;
    for (const Transform* t = c->transform(); t; t = t->parent())
        for (const auto& comp : t->gameObject()->components())
            if (auto* b = dynamic_cast<Rigidbody*>(comp.get()); b && b->registered_ && !b->IsDestroyed()) return b;
    return nullptr;
}

bool PhysicsWorld::Live(const Collider* c) {
    return c->registered_ && !c->IsDestroyed() && c->enabled() && c->gameObject() && c->gameObject()->activeInHierarchy();
}

Collider* PhysicsWorld::ColliderAt(const btCollisionObject* object, int childIndex) {
    auto* c = static_cast<Collider*>(object->getUserPointer());
    if (!c) return nullptr;
    Rigidbody* rb = c->rigidbody_;
    if (rb && rb->compound_ && object == rb->body_.get()) {
        if (childIndex < 0 || size_t(childIndex) >= rb->shapes_.size()) return c;
        return rb->shapes_[size_t(childIndex)];
    }
    return c;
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

// The shape for the collider's current scale; false while its pose is not finite.
bool PhysicsWorld::UpdateShape(Collider* c) {
    Transform* t = c->transform();
    Vector3 scale = t->lossyScale();
    if (!IsFinite(t->position()) || !IsFinite(t->rotation()) || !IsFinite(scale)) {
        Console::Write(LogType::Warning,
                       "The position of " + c->gameObject()->name() + " is not finite; its colliders stay out of the physics world.");
        waiting_.insert(c);
        return false;
    }
    if (c->shapeDirty_ || !(c->shapeScale_ == scale)) {
        c->shape_ = c->MakeShape(scale);
        c->shapeScale_ = scale;
        c->shapeDirty_ = false;
        if (c->staticObject_) c->staticObject_->setCollisionShape(c->shape_.get());
    }
    return true;
}

void PhysicsWorld::RebuildStatic(Collider* c) {
    TakeOutObject(c);
    c->rigidbody_ = nullptr;
    c->childIndex_ = -1;
    c->builtOwner_ = nullptr;
    c->builtLive_ = Live(c);
    if (!c->builtLive_ || !UpdateShape(c)) return;
    if (!c->staticObject_) {
        c->staticObject_ = std::make_unique<btCollisionObject>();
        c->staticObject_->setCollisionShape(c->shape_.get());
    }
    btCollisionObject* o = c->staticObject_.get();
    // A character controller moves by itself: kinematic, so that it meets static triggers.
    bool moving = dynamic_cast<CharacterController*>(c) != nullptr;
    int flags = moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (c->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o->setCollisionFlags(flags);
    PlaceObject(o, c);
    if (moving) {
        o->setActivationState(DISABLE_DEACTIVATION);
        world_->addCollisionObject(o, btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::AllFilter);
    } else {
        world_->addCollisionObject(o, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
    c->inWorld_ = o;
}

namespace {
btTransform RelativePose(const Transform* body, const Collider* c) {
    Quaternion inverse = body->rotation().Inverse();
    Vector3 offset = c->worldCenter() - body->position();
    return btTransform(ToBullet(inverse * c->transform()->rotation()), ToBullet(inverse * offset));
}
}  // namespace

void PhysicsWorld::GatherShapes(const Rigidbody* body, Transform* t, std::vector<Collider*>& out) {
    GameObject* go = t->gameObject();
    if (t != body->transform())
        for (const auto& comp : go->components())
            if (auto* b = dynamic_cast<Rigidbody*>(comp.get()); b && b->registered_ && !b->IsDestroyed()) return;  // the next body's
    for (const auto& comp : go->components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->registered_ && !dynamic_cast<CharacterController*>(c)) out.push_back(c);
    for (int i = 0; i < t->childCount(); ++i) GatherShapes(body, t->GetChild(i), out);
}

void PhysicsWorld::RebuildBody(Rigidbody* rb) {
    std::vector<Collider*> before;
    DetachBody(rb, &before);
    if (!rb->registered_ || rb->IsDestroyed() || !rb->gameObject()) return;
    GameObject* go = rb->gameObject();
    Transform* t = go->transform();
    rb->builtLive_ = go->activeInHierarchy();
    std::vector<Collider*> group;
    if (rb->builtLive_) GatherShapes(rb, t, group);
    // Colliders that were the body's and are not now go their own way.
    for (Collider* c : before)
        if (std::find(group.begin(), group.end(), c) == group.end()) dirty_.insert(c);
    if (!rb->builtLive_) {
        rb->wasInactive_ = true;
        return;
    }
    if (!IsFinite(t->position()) || !IsFinite(t->rotation()) || !IsFinite(t->lossyScale())) {
        Console::Write(LogType::Warning, "The position of " + go->name() + " is not finite; its colliders stay out of the physics world.");
        waiting_.insert(rb);
        for (Collider* c : group) waiting_.insert(c);
        return;
    }
    std::vector<Collider*> solids, triggers;
    for (Collider* c : group) {
        // Out of wherever it was before its shape may change: static until now, or a part of
        // another body (which is rebuilt without it).
        if (Rigidbody* other = c->rigidbody_; other && other != rb) {
            DetachBody(other);
            dirty_.insert(other);
        }
        TakeOutObject(c);
        c->builtOwner_ = rb;
        c->builtLive_ = Live(c);
        if (!c->builtLive_ || !UpdateShape(c)) continue;
        (c->isTrigger() ? triggers : solids).push_back(c);
    }
    // The solid colliders are the body's shape; triggers ride along when there are solids.
    std::vector<Collider*>& shapes = solids.empty() ? triggers : solids;
    rb->shapesAreTriggers_ = solids.empty() && !triggers.empty();
    btRigidBody* body = rb->body_.get();
    if (shapes.size() == 1 && shapes[0]->gameObject() == go) {
        Collider* c = shapes[0];
        rb->collider_ = c;
        c->rigidbody_ = rb;
        rb->attached_.push_back(c);
        body->setCollisionShape(c->shape_.get());
        PlaceObject(body, c);
        c->inWorld_ = body;
    } else if (!shapes.empty()) {
        rb->compound_ = std::make_unique<btCompoundShape>();
        for (Collider* c : shapes) {
            c->rigidbody_ = rb;
            rb->attached_.push_back(c);
            c->childIndex_ = int(rb->shapes_.size());
            c->syncedLayer_ = c->gameObject()->layer;
            rb->compound_->addChildShape(RelativePose(t, c), c->shape_.get());
            rb->shapes_.push_back(c);
            c->inWorld_ = body;
        }
        body->setCollisionShape(rb->compound_.get());
        body->setUserPointer(shapes[0]);
        body->setUserIndex(go->layer);
        body->setWorldTransform(btTransform(ToBullet(t->rotation()), ToBullet(t->position())));
        body->setInterpolationWorldTransform(body->getWorldTransform());
    } else {
        body->setUserPointer(nullptr);
        body->setUserIndex(go->layer);
        body->setWorldTransform(btTransform(ToBullet(t->rotation()), ToBullet(t->position())));
        body->setInterpolationWorldTransform(body->getWorldTransform());
    }
    rb->syncedLayer_ = go->layer;
    rb->ApplySettings();
    rb->writtenPosition_ = t->position();
    rb->writtenRotation_ = t->rotation();
    if (rb->wasInactive_) {
        // Back from an inactive object: at rest where its transform is.
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->clearForces();
        rb->wasInactive_ = false;
    }
    if (shapes.empty()) world_->addRigidBody(body, btBroadphaseProxy::DefaultFilter, 0);  // moves, touches nothing
    else if (rb->isKinematic()) world_->addRigidBody(body, btBroadphaseProxy::KinematicFilter,
                                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    else world_->addRigidBody(body);
    rb->inWorld_ = true;
    if (&shapes == &solids) {
        for (Collider* c : triggers) {
            if (!c->staticObject_) {
                c->staticObject_ = std::make_unique<btCollisionObject>();
                c->staticObject_->setCollisionShape(c->shape_.get());
            }
            btCollisionObject* o = c->staticObject_.get();
            o->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            o->setActivationState(DISABLE_DEACTIVATION);
            PlaceObject(o, c);
            world_->addCollisionObject(o, btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::AllFilter);
            c->rigidbody_ = rb;
            rb->attached_.push_back(c);
            c->inWorld_ = o;
        }
    }
}

// Objects that became active or inactive, or moved into or out of a body, since the last look.
void PhysicsWorld::NoticeHierarchyChanges() {
    std::uint64_t version = GameObject::hierarchyVersion();
    if (version == seenHierarchy_) return;
    seenHierarchy_ = version;
    for (Rigidbody* b : bodies_)
        if (b->gameObject() && b->gameObject()->activeInHierarchy() != b->builtLive_) dirty_.insert(b);
    for (Collider* c : colliders_)
        if (Live(c) != c->builtLive_ || OwnerBody(c) != c->builtOwner_) dirty_.insert(c);
}

void PhysicsWorld::Refresh() {
    NoticeHierarchyChanges();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        Transform* t = (*it)->transform();
        if (IsFinite(t->position()) && IsFinite(t->rotation()) && IsFinite(t->lossyScale())) {
            dirty_.insert(*it);
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    for (;;) {
        std::vector<Component*> work(dirty_.begin(), dirty_.end());
        dirty_.clear();
        std::vector<Rigidbody*> bodies;
        std::vector<Collider*> statics;
        for (Component* comp : work) {
            if (auto* b = dynamic_cast<Rigidbody*>(comp)) {
                bodies.push_back(b);
            } else if (auto* c = dynamic_cast<Collider*>(comp)) {
                if (c->rigidbody_) bodies.push_back(c->rigidbody_);
                if (Rigidbody* owner = OwnerBody(c)) bodies.push_back(owner);
                else statics.push_back(c);
            }
        }
        std::sort(bodies.begin(), bodies.end());
        bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
        std::sort(statics.begin(), statics.end());
        statics.erase(std::unique(statics.begin(), statics.end()), statics.end());
        for (Rigidbody* b : bodies) RebuildBody(b);
        for (Collider* c : statics)
            if (!c->rigidbody_) RebuildStatic(c);
        FollowTransforms();  // finds layer and scale changes, which rebuild in the next round
        if (dirty_.empty()) break;
    }
}

// Static colliders, riding triggers and kinematic bodies follow their transforms; the
// children of a compound follow their places relative to the body.
void PhysicsWorld::FollowTransforms() {
    for (Collider* c : colliders_) {
        btCollisionObject* o = c->inWorld_;
        if (!o) continue;
        Transform* t = c->transform();
        if (c->gameObject()->layer != c->syncedLayer_ || !(t->lossyScale() == c->shapeScale_)) {
            dirty_.insert(c);  // rebuilt in the next round, bodies too
            continue;
        }
        Rigidbody* rb = c->rigidbody_;
        if (c->childIndex_ >= 0) {
            btTransform local = RelativePose(rb->transform(), c);
            btTransform& was = rb->compound_->getChildList()[c->childIndex_].m_transform;
            if (!(local.getOrigin() == was.getOrigin()) || !(local.getRotation() == was.getRotation())) {
                if (!IsFinite(FromBullet(local.getOrigin())) || !IsFinite(FromBullet(local.getRotation()))) continue;
                rb->compound_->updateChildTransform(c->childIndex_, local, true);
                if (rb->inWorld_) world_->updateSingleAabb(rb->body_.get());
            }
            continue;
        }
        bool ownObject = o == c->staticObject_.get();
        if (!ownObject && rb && !rb->isKinematic()) continue;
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
        world_->updateSingleAabb(o);
    }
    for (Rigidbody* b : bodies_) {
        if (!b->inWorld_) continue;
        GameObject* go = b->gameObject();
        if (go->layer != b->syncedLayer_) {
            dirty_.insert(b);
            continue;
        }
        if (b->collider_ || !b->isKinematic()) continue;
        // A kinematic compound (or a body without shapes) follows its object.
        Transform* t = b->transform();
        Vector3 p = t->position();
        Quaternion q = t->rotation();
        if (!IsFinite(p) || !IsFinite(q)) continue;
        btTransform pose(ToBullet(q), ToBullet(p));
        const btTransform& now = b->body_->getWorldTransform();
        if (pose.getOrigin() == now.getOrigin() && pose.getRotation() == now.getRotation()) continue;
        b->body_->setWorldTransform(pose);
        world_->updateSingleAabb(b->body_.get());
    }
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

std::shared_ptr<Collision> PhysicsWorld::MakeCollision(const Collider* self, const Collider* other, const void* m) const {
    auto* manifold = static_cast<const btPersistentManifold*>(m);
    auto col = std::make_shared<Collision>();
    col->collider = const_cast<Collider*>(other);
    col->gameObject = other->gameObject();
    col->rigidbody = other->rigidbody_;
    Vector3 selfVel = self->rigidbody_ ? self->rigidbody_->velocityBeforeStep_ : Vector3{};
    Vector3 otherVel = other->rigidbody_ ? other->rigidbody_->velocityBeforeStep_ : Vector3{};
    col->relativeVelocity = otherVel - selfVel;
    if (!manifold) return col;
    for (int i = 0; i < manifold->getNumContacts(); ++i) {
        const btManifoldPoint& pt = manifold->getContactPoint(i);
        // Only the points between these two colliders (a compound's manifold holds its children's).
        Collider* c0 = ColliderAt(manifold->getBody0(), pt.m_index0);
        Collider* c1 = ColliderAt(manifold->getBody1(), pt.m_index1);
        bool selfIsA = c0 == self && c1 == other;
        if (!selfIsA && !(c1 == self && c0 == other)) continue;
        // Bullet's normal points from the second object towards the first.
        Vector3 n = FromBullet(pt.m_normalWorldOnB) * (selfIsA ? 1.0f : -1.0f);
        ContactPoint cp;
        cp.point = FromBullet((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5);
        cp.normal = n;
        cp.separation = float(pt.getDistance());
        cp.thisCollider = const_cast<Collider*>(self);
        cp.otherCollider = const_cast<Collider*>(other);
        col->contacts.push_back(cp);
        col->impulse = col->impulse + n * float(pt.getAppliedImpulse());
    }
    return col;
}

void PhysicsWorld::AddPairEvents(Pair& pair, bool entered, const void* manifold) {
    Collider* a = pair.a.get();
    Collider* b = pair.b.get();
    if (!a || !b) return;
    for (int side = 0; side < 2; ++side) {
        Collider* self = side == 0 ? a : b;
        Collider* other = side == 0 ? b : a;
        GameObject* own = self->gameObject();
        // The collider's object hears it, and so does its body's object when that is another.
        GameObject* body = self->rigidbody_ ? self->rigidbody_->gameObject() : nullptr;
        std::shared_ptr<Collision> collision;
        for (GameObject* go : {own, body == own ? nullptr : body}) {
            if (!go || !HasBehaviour(go)) continue;
            Event e;
            e.target = go;
            e.other = other;
            if (pair.trigger) {
                e.kind = manifold == nullptr ? EventKind::TriggerExit : entered ? EventKind::TriggerEnter : EventKind::TriggerStay;
            } else {
                e.kind = manifold == nullptr ? EventKind::CollisionExit : entered ? EventKind::CollisionEnter : EventKind::CollisionStay;
                if (!collision) collision = MakeCollision(self, other, manifold);
                e.collision = collision;
            }
            events_.push_back(std::move(e));
        }
    }
}

void PhysicsWorld::AddPair(Collider* c0, Collider* c1, const void* manifold) {
    PairKey key{std::min(c0, c1), std::max(c0, c1)};
    bool trigger = c0->isTrigger() || c1->isTrigger();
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
        return;  // a second manifold of the same pair
    }
    pair.seen = stepCount_;
    AddPairEvents(pair, inserted, manifold);
}

void PhysicsWorld::CollectEvents() {
    ++stepCount_;
    // Solid contacts count only where a dynamic body takes part (not a controller on a floor).
    auto dynamic = [](const Collider* c) { return c->rigidbody_ && !c->rigidbody_->isKinematic(); };
    auto counts = [&](const Collider* c0, const Collider* c1) {
        if (!c0 || !c1 || c0 == c1) return false;
        if (c0->rigidbody_ && c0->rigidbody_ == c1->rigidbody_) return false;  // parts of one body
        return c0->isTrigger() || c1->isTrigger() || dynamic(c0) || dynamic(c1);
    };
    auto touching = [](const btManifoldPoint& pt, bool trigger) { return pt.getDistance() < (trigger ? 0.0f : kContactOffset); };
    int count = dispatcher_->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        auto* u0 = static_cast<Collider*>(m->getBody0()->getUserPointer());
        auto* u1 = static_cast<Collider*>(m->getBody1()->getUserPointer());
        if (!u0 || !u1) continue;
        bool compound = (u0->rigidbody_ && u0->rigidbody_->compound_) || (u1->rigidbody_ && u1->rigidbody_->compound_);
        if (!compound) {
            if (!counts(u0, u1)) continue;
            bool trigger = u0->isTrigger() || u1->isTrigger();
            bool any = false;
            for (int j = 0; j < m->getNumContacts() && !any; ++j) any = touching(m->getContactPoint(j), trigger);
            if (any) AddPair(u0, u1, m);
            continue;
        }
        // A compound's manifold: each touching point names the two colliders it is between.
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            Collider* c0 = ColliderAt(m->getBody0(), pt.m_index0);
            Collider* c1 = ColliderAt(m->getBody1(), pt.m_index1);
            if (!counts(c0, c1) || !touching(pt, c0->isTrigger() || c1->isTrigger())) continue;
            AddPair(c0, c1, m);
        }
    }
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
    events.swap(events_);
    for (const Event& e : events) {
        GameObject* go = e.target.get();
        if (!go || Doomed(go) || !go->activeInHierarchy()) continue;  // an inactive object hears nothing
        auto components = go->components();  // a handler may add or remove components
        for (const auto& comp : components) {
            auto* b = dynamic_cast<Behaviour*>(comp.get());
            if (!b || b->IsDestroyed() || b->IsDestroyPending() || Doomed(go) || !go->activeInHierarchy()) continue;
            try {
                switch (e.kind) {
                    case EventKind::CollisionEnter: b->OnCollisionEnter(e.collision); break;
                    case EventKind::CollisionStay: b->OnCollisionStay(e.collision); break;
                    case EventKind::CollisionExit: b->OnCollisionExit(e.collision); break;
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
    Collider* c = ColliderAt(cb.m_collisionObject, cb.childIndex);
    hit.collider = c;
    hit.rigidbody = c->attachedRigidbody();
    hit.point = FromBullet(cb.m_hitPointWorld);
    hit.normal = FromBullet(cb.m_hitNormalWorld.normalized());
    Vector3 d = to - from;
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
