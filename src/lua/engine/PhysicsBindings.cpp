// Physics, particles and animation: rigid bodies, colliders, the character controller,
// Physics queries and the event records; particle systems with their modules and particle
// records; animation clips, controllers, override controllers and the animator.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Gradient.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimationClipPairList.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorOverrideController.h"
#include "engine/particles/ParticleList.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collision.h"
#include "engine/physics/ControllerColliderHit.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "lua/LuaBinder.h"
#include "lua/engine/AreaBindings.h"

namespace QuillLua {

namespace {
using namespace VellumEngine;

// A particle system's module as the scripts see it (ps.main, ps.emission, ...): a view
// that reads and writes the system's settings while the system lives.
template <int Kind>
struct ParticleModule {
    // A handle and not a raw pointer, because a script may keep the module in a variable after the
    // system is gone.
    Handle<ParticleSystem> system;
    // Every property and method of the modules goes through here, so the system is looked up again
    // on each access and nothing is cached between calls.
    ParticleSystem& ps() const {
        ParticleSystem* s = system.get();
        // Raised as a script error, so using a stale module fails in the script that holds it and
        // no null is dereferenced.
        if (!s) throw LuaError("the particle system of this module has been destroyed");
        return *s;
    }
};
using MainModule = ParticleModule<0>;
using EmissionModule = ParticleModule<1>;
using ShapeModule = ParticleModule<2>;
using CollisionModule = ParticleModule<3>;
using TriggerModule = ParticleModule<4>;
using ColorOverLifetimeModule = ParticleModule<5>;
using SizeOverLifetimeModule = ParticleModule<6>;

// Makes a new view on each call. Reading ps.main twice gives two objects over the same settings,
// so a write through one shows in the other, but the two should not be compared for identity. The
// Kind argument only makes the five modules distinct C++ types, so that each can be registered as
// its own class.
template <class M>
std::shared_ptr<M> ModuleOf(ParticleSystem& ps) {
    auto m = std::make_shared<M>();
    // Must be set before the view is handed out, since an empty handle makes every access throw.
    m->system = &ps;
    return m;
}

// Particle lists are indexed from 0, as the engine's lists are.
Particle& ItemAt(ParticleList& list, int index) {
    // The negative test comes first, because the cast would turn -1 into a huge unsigned number.
    // With three items, 0 to 2 pass and 3 throws.
    if (index < 0 || size_t(index) >= list.items.size())
        throw LuaError("index " + std::to_string(index) + " is out of range (the list has " + std::to_string(list.items.size()) + ")");
    // The reference points into the vector, so it holds only until the list next grows or shrinks;
    // the callers use it at once.
    return list.items[size_t(index)];
}

// Gives the script a particle of its own. Changing it leaves the list as it was until the script
// writes it back with set_Item.
std::shared_ptr<Particle> Copy(const Particle& p) { return std::make_shared<Particle>(p); }

// Turns a script's number into the native enum. A cast alone would accept any integer, so the
// range is tested first.
ParticleTriggerEventType TriggerKind(int kind) {
    // The limits 0 and 3 match the four constants of ParticleSystemTriggerEventType below; a new
    // kind needs a change in both places.
    if (kind < 0 || kind > 3) throw LuaError("unknown particle trigger event type " + std::to_string(kind));
    return ParticleTriggerEventType(kind);
}

// The counterpart of ItemAt for clip pairs, but read-only: GetKey and GetValue take one half each
// from the pair it returns.
const AnimationClipPairList::Pair& PairAt(const AnimationClipPairList& list, int index) {
    // Also covers the empty list, where size is 0 and every index throws.
    if (index < 0 || size_t(index) >= list.pairs.size()) throw LuaError("index " + std::to_string(index) + " is out of range");
    return list.pairs[size_t(index)];
}

// Registers each enum as a class that holds only constants, which scripts read as plain numbers
// and pass back where a function takes the enum.
void RegisterPhysicsEnums(LuaBinder& b) {
    // The values are taken from the C++ enumerators, so they follow any renumbering there.
    b.Class<ForceMode>("ForceMode")
        .Constant("Force", int(ForceMode::Force))
        .Constant("Impulse", int(ForceMode::Impulse))
        .Constant("VelocityChange", int(ForceMode::VelocityChange))
        .Constant("Acceleration", int(ForceMode::Acceleration))
        .End();
    b.Class<CollisionFlags>("CollisionFlags")
        .Constant("None", CollisionFlagsNone)
        .Constant("Sides", CollisionFlagsSides)
        .Constant("Above", CollisionFlagsAbove)
        .Constant("Below", CollisionFlagsBelow)
        .End();
    // The numbers here are written out by hand, as they are for the particle enums below, so they
    // must be kept in step with the C++ enums that the module setters store.
    b.Class<ParticleSimulationSpace>("ParticleSystemSimulationSpace").Constant("Local", 0).Constant("World", 1).End();
    // The values are not consecutive: Sphere is 0 and Cone is 4, with no names for the numbers
    // between.
    b.Class<ParticleShapeType>("ParticleSystemShapeType").Constant("Sphere", 0).Constant("Cone", 4).End();
    // Scripts pass these to GetTriggerParticles and SetTriggerParticles, which take an int and
    // check it in TriggerKind.
    b.Class<ParticleTriggerEventType>("ParticleSystemTriggerEventType")
        .Constant("Inside", 0)
        .Constant("Outside", 1)
        .Constant("Enter", 2)
        .Constant("Exit", 3)
        .End();
    // The values accepted by the inside, outside, enter and exit properties of the trigger module.
    b.Class<ParticleOverlapAction>("ParticleSystemOverlapAction").Constant("Ignore", 0).Constant("Kill", 1).Constant("Callback", 2).End();
}

// The shared members sit on Collider, and each shape adds only its own dimensions. Collider itself
// has no Addable call; the concrete shapes do.
void RegisterColliders(LuaBinder& b) {
    // The attached rigid body is read-only here and may be null for a collider without one.
    b.Class<Collider, Component>("Collider")
        .Property("enabled", [](Collider& c) { return c.enabled(); }, [](Collider& c, bool e) { c.setEnabled(e); })
        .Property("isTrigger", [](Collider& c) { return c.isTrigger(); }, [](Collider& c, bool t) { c.setIsTrigger(t); })
        .Property("attachedRigidbody", [](Collider& c) { return c.attachedRigidbody(); })
        .Method("ContainsPoint", [](Collider& c, Vector3 p) { return c.ContainsPoint(p); })
        .End();
    b.Class<BoxCollider, Collider>("BoxCollider")
        .Property("size", [](BoxCollider& c) { return c.size(); }, [](BoxCollider& c, Vector3 s) { c.setSize(s); })
        .Property("center", [](BoxCollider& c) { return c.center(); }, [](BoxCollider& c, Vector3 v) { c.setCenter(v); })
        .Addable()
        .End();
    b.Class<SphereCollider, Collider>("SphereCollider")
        .Property("radius", [](SphereCollider& c) { return c.radius(); }, [](SphereCollider& c, float r) { c.setRadius(r); })
        .Property("center", [](SphereCollider& c) { return c.center(); }, [](SphereCollider& c, Vector3 v) { c.setCenter(v); })
        .Addable()
        .End();
    // Direction crosses as a plain int and goes to setDirection as given, so any checking of its
    // range is up to the collider.
    b.Class<CapsuleCollider, Collider>("CapsuleCollider")
        .Property("radius", [](CapsuleCollider& c) { return c.radius(); }, [](CapsuleCollider& c, float r) { c.setRadius(r); })
        .Property("height", [](CapsuleCollider& c) { return c.height(); }, [](CapsuleCollider& c, float h) { c.setHeight(h); })
        .Property("direction", [](CapsuleCollider& c) { return c.direction(); }, [](CapsuleCollider& c, int d) { c.setDirection(d); })
        .Property("center", [](CapsuleCollider& c) { return c.center(); }, [](CapsuleCollider& c, Vector3 v) { c.setCenter(v); })
        .Addable()
        .End();
    using CC = CharacterController;
    // Registered under Collider, so scripts also get enabled, isTrigger and ContainsPoint on a
    // controller. The grounded state, collision flags and velocity have no setters, and Move hands
    // its result back to the script.
    b.Class<CC, Collider>("CharacterController")
        .Property("radius", [](CC& c) { return c.radius(); }, [](CC& c, float r) { c.setRadius(r); })
        .Property("height", [](CC& c) { return c.height(); }, [](CC& c, float h) { c.setHeight(h); })
        .Property("skinWidth", [](CC& c) { return c.skinWidth(); }, [](CC& c, float w) { c.setSkinWidth(w); })
        .Property("center", [](CC& c) { return c.center(); }, [](CC& c, Vector3 v) { c.setCenter(v); })
        .Property("isGrounded", [](CC& c) { return c.isGrounded(); })
        .Property("collisionFlags", [](CC& c) { return c.collisionFlags(); })
        .Property("velocity", [](CC& c) { return c.velocity(); })
        .Method("Move", [](CC& c, Vector3 motion) { return c.Move(motion); })
        .Addable()
        .End();
}

// Rigid bodies and the static Physics functions, which form one deferred group.
void RegisterBodies(LuaBinder& b) {
    using R = Rigidbody;
    // Assigning position calls MovePosition, so the assignment and the method of that name do the
    // same thing. AddForce and AddTorque fall back to ForceMode.Force when the mode is omitted.
    b.Class<R, Component>("Rigidbody")
        .Property("mass", [](R& r) { return r.mass(); }, [](R& r, float m) { r.setMass(m); })
        .Property("drag", [](R& r) { return r.drag(); }, [](R& r, float d) { r.setDrag(d); })
        .Property("angularDrag", [](R& r) { return r.angularDrag(); }, [](R& r, float d) { r.setAngularDrag(d); })
        .Property("useGravity", [](R& r) { return r.useGravity(); }, [](R& r, bool g) { r.setUseGravity(g); })
        .Property("isKinematic", [](R& r) { return r.isKinematic(); }, [](R& r, bool k) { r.setIsKinematic(k); })
        .Property("freezeRotation", [](R& r) { return r.freezeRotation(); }, [](R& r, bool f) { r.setFreezeRotation(f); })
        .Property("velocity", [](R& r) { return r.velocity(); }, [](R& r, Vector3 v) { r.setVelocity(v); })
        .Property("angularVelocity", [](R& r) { return r.angularVelocity(); }, [](R& r, Vector3 v) { r.setAngularVelocity(v); })
        .Property("position", [](R& r) { return r.position(); }, [](R& r, Vector3 p) { r.MovePosition(p); })
        .Method("AddForce", Defaults(1), [](R& r, Vector3 f, std::optional<ForceMode> m) { r.AddForce(f, m.value_or(ForceMode::Force)); })
        .Method("AddTorque", Defaults(1), [](R& r, Vector3 t, std::optional<ForceMode> m) { r.AddTorque(t, m.value_or(ForceMode::Force)); })
        .Method("MovePosition", [](R& r, Vector3 p) { r.MovePosition(p); })
        .Method("IsSleeping", [](R& r) { return r.IsSleeping(); })
        .Method("WakeUp", [](R& r) { r.WakeUp(); })
        .Addable()
        .End();

    // Holds only static members. Gravity goes through a getter and setter, while
    // queriesHitTriggers is a global variable that scripts read and write directly, so a change
    // affects all later users of it.
    b.Class<Physics>("Physics")
        .StaticProperty("gravity", [] { return Physics::gravity(); }, [](Vector3 g) { Physics::setGravity(g); })
        .StaticProperty("queriesHitTriggers", [] { return Physics::queriesHitTriggers; }, [](bool v) { Physics::queriesHitTriggers = v; })
        .Constant("AllLayers", Physics::kAllLayers)
        // The nearest hit as a record, or nil.
        .StaticMethod("Raycast", Defaults(2),
                      [](Vector3 origin, Vector3 direction, std::optional<float> maxDistance, std::optional<int> mask) {
                          // Allocated before the query because Raycast fills the record by
                          // reference; shared ownership then lets the script keep it as long as it
                          // likes.
                          auto hit = std::make_shared<RaycastHit>();
                          // Without a distance the ray is in effect unlimited, and without a mask
                          // it tests all layers. A call with origin, direction and 50 looks 50
                          // units far on every layer.
                          bool found = Physics::Raycast(origin, direction, *hit, maxDistance.value_or(1e30f), mask.value_or(Physics::kAllLayers));
                          // On a miss the record is dropped, so a script never sees one that the
                          // query did not fill.
                          return found ? hit : nullptr;
                      })
        .StaticMethod("IgnoreLayerCollision", Defaults(1), [](int a, int c, std::optional<bool> ignore) {
            // Leaving out the last argument means true: a call with 2 and 5 makes the two layers
            // ignore each other, and passing false as well undoes it.
            Physics::IgnoreLayerCollision(a, c, ignore.value_or(true));
        })
        .StaticMethod("GetIgnoreLayerCollision", [](int a, int c) { return Physics::GetIgnoreLayerCollision(a, c); })
        .End();
}

// Read-only views of what a query or contact event recorded. Objects are held by handles and
// resolved on each read, whereas points, normals and distances are plain values that stay as they
// were recorded.
void RegisterRecords(LuaBinder& b) {
    // The transform is the collider's, not the rigid body's, so for a compound body it is that of
    // the part that was hit. The test for a live collider comes first because the record can
    // outlive it.
    b.Class<RaycastHit>("RaycastHit")
        .Property("collider", [](RaycastHit& h) { return h.collider.get(); })
        .Property("rigidbody", [](RaycastHit& h) { return h.rigidbody.get(); })
        .Property("transform", [](RaycastHit& h) { return h.collider ? h.collider->transform() : nullptr; })
        .Property("point", [](RaycastHit& h) { return h.point; })
        .Property("normal", [](RaycastHit& h) { return h.normal; })
        .Property("distance", [](RaycastHit& h) { return h.distance; })
        .End();
    // Scripts receive copies of these from a Collision, so a contact they keep does not depend on
    // the collision record.
    b.Class<ContactPoint>("ContactPoint")
        .Property("point", [](ContactPoint& c) { return c.point; })
        .Property("normal", [](ContactPoint& c) { return c.normal; })
        .Property("separation", [](ContactPoint& c) { return c.separation; })
        .Property("thisCollider", [](ContactPoint& c) { return c.thisCollider.get(); })
        .Property("otherCollider", [](ContactPoint& c) { return c.otherCollider.get(); })
        .End();
    // Every object here may have been destroyed since the event, so transform tests the handle
    // before following it and gives null otherwise.
    b.Class<Collision>("Collision")
        .Property("collider", [](Collision& c) { return c.collider.get(); })
        .Property("gameObject", [](Collision& c) { return c.gameObject.get(); })
        .Property("rigidbody", [](Collision& c) { return c.rigidbody.get(); })
        .Property("transform", [](Collision& c) { return c.gameObject ? c.gameObject->transform() : nullptr; })
        .Property("relativeVelocity", [](Collision& c) { return c.relativeVelocity; })
        .Property("impulse", [](Collision& c) { return c.impulse; })
        .Property("contactCount", [](Collision& c) { return int(c.contacts.size()); })
        .Property("contacts", [](Collision& c) {
            // A new list is built on each read. In a loop, read contacts once into a local, or use
            // contactCount with GetContact, which copies one record per call.
            std::vector<std::shared_ptr<ContactPoint>> all;
            for (const ContactPoint& p : c.contacts) all.push_back(std::make_shared<ContactPoint>(p));
            return all;
        })
        .Method("GetContact", [](Collision& c, int i) {
            // Indexed from 0, like the particle lists: with two contacts, 0 and 1 are valid, and
            // contactCount itself is already out of range.
            if (i < 0 || size_t(i) >= c.contacts.size()) throw LuaError("contact index " + std::to_string(i) + " is out of range");
            return std::make_shared<ContactPoint>(c.contacts[size_t(i)]);
        })
        .End();
    using H = ControllerColliderHit;
    // The rigid body is not part of the record but is asked of the collider at the time of the
    // read, so it is the body attached now. Collision, by contrast, stores the body with the
    // event.
    b.Class<H>("ControllerColliderHit")
        .Property("controller", [](H& h) { return h.controller.get(); })
        .Property("collider", [](H& h) { return h.collider.get(); })
        .Property("gameObject", [](H& h) { return h.gameObject.get(); })
        .Property("transform", [](H& h) { return h.gameObject ? h.gameObject->transform() : nullptr; })
        .Property("rigidbody", [](H& h) { return h.collider ? h.collider->attachedRigidbody() : nullptr; })
        .Property("point", [](H& h) { return h.point; })
        .Property("normal", [](H& h) { return h.normal; })
        .Property("moveDirection", [](H& h) { return h.moveDirection; })
        .Property("moveLength", [](H& h) { return h.moveLength; })
        .End();
}

void RegisterParticles(LuaBinder& b) {
    b.Class<Particle>("Particle")
        .Constructor([] { return std::make_shared<Particle>(); })
        .Field("position", &Particle::position)
        .Field("velocity", &Particle::velocity)
        .Field("remainingLifetime", &Particle::remainingLifetime)
        .Field("startLifetime", &Particle::startLifetime)
        .Field("startColor", &Particle::startColor)
        .Field("startSize", &Particle::startSize)
        .Property("randomSeed", [](Particle& p) { return double(p.randomSeed); }, [](Particle& p, double s) { p.randomSeed = std::uint32_t(s); })
        .Method("GetCurrentColor", [](Particle& p, ParticleSystem& ps) { return ps.CurrentColor(p); })
        .Method("GetCurrentSize", [](Particle& p, ParticleSystem& ps) { return ps.CurrentSize(p); })
        .End();
    b.Class<GradientColorKey>("GradientColorKey")
        .Constructor(Defaults(2), [](std::optional<Color> c, std::optional<float> t) {
            return std::make_shared<GradientColorKey>(GradientColorKey{c.value_or(Color{1, 1, 1, 1}), t.value_or(0)});
        })
        .Field("color", &GradientColorKey::color)
        .Field("time", &GradientColorKey::time)
        .End();
    b.Class<GradientAlphaKey>("GradientAlphaKey")
        .Constructor(Defaults(2), [](std::optional<float> a, std::optional<float> t) {
            return std::make_shared<GradientAlphaKey>(GradientAlphaKey{a.value_or(1), t.value_or(0)});
        })
        .Field("alpha", &GradientAlphaKey::alpha)
        .Field("time", &GradientAlphaKey::time)
        .End();
    b.Class<Gradient>("Gradient")
        .Constructor([] { return std::make_shared<Gradient>(); })
        .Method("SetKeys", [](Gradient& g, std::vector<std::shared_ptr<GradientColorKey>> colors,
                              std::vector<std::shared_ptr<GradientAlphaKey>> alphas) {
            std::vector<GradientColorKey> c;
            std::vector<GradientAlphaKey> a;
            for (const auto& k : colors)
                if (k) c.push_back(*k);
            for (const auto& k : alphas)
                if (k) a.push_back(*k);
            g.SetKeys(std::move(c), std::move(a));
        })
        .Method("Evaluate", [](Gradient& g, float t) { return g.Evaluate(t); })
        .Property("colorKeys", [](Gradient& g) {
            std::vector<std::shared_ptr<GradientColorKey>> out;
            for (const auto& k : g.colorKeys()) out.push_back(std::make_shared<GradientColorKey>(k));
            return out;
        })
        .Property("alphaKeys", [](Gradient& g) {
            std::vector<std::shared_ptr<GradientAlphaKey>> out;
            for (const auto& k : g.alphaKeys()) out.push_back(std::make_shared<GradientAlphaKey>(k));
            return out;
        })
        .End();
    using PL = ParticleList;
    b.Class<PL>("ParticleList")
        .Constructor([] { return std::make_shared<PL>(); })
        .Property("Count", [](PL& l) { return int(l.items.size()); })
        .Method("get_Item", [](PL& l, int i) { return Copy(ItemAt(l, i)); })
        .Method("set_Item", [](PL& l, int i, Particle& p) { ItemAt(l, i) = p; })
        .Method("Add", [](PL& l, Particle& p) { l.items.push_back(p); })
        .Method("RemoveAt", [](PL& l, int i) {
            ItemAt(l, i);
            l.items.erase(l.items.begin() + i);
        })
        .Method("Clear", [](PL& l) { l.items.clear(); })
        .End();

    b.Class<MainModule>("ParticleSystemMainModule")
        .Property("duration", [](MainModule& m) { return m.ps().main.duration; }, [](MainModule& m, float v) { m.ps().main.duration = v; })
        .Property("loop", [](MainModule& m) { return m.ps().main.loop; }, [](MainModule& m, bool v) { m.ps().main.loop = v; })
        .Property("playOnAwake", [](MainModule& m) { return m.ps().main.playOnAwake; }, [](MainModule& m, bool v) { m.ps().main.playOnAwake = v; })
        .Property("startLifetime", [](MainModule& m) { return m.ps().main.startLifetime; },
                  [](MainModule& m, float v) { m.ps().main.startLifetime = v; })
        .Property("startSpeed", [](MainModule& m) { return m.ps().main.startSpeed; }, [](MainModule& m, float v) { m.ps().main.startSpeed = v; })
        .Property("startSize", [](MainModule& m) { return m.ps().main.startSize; }, [](MainModule& m, float v) { m.ps().main.startSize = v; })
        .Property("startColor", [](MainModule& m) { return m.ps().main.startColor; }, [](MainModule& m, Color v) { m.ps().main.startColor = v; })
        .Property("gravityModifier", [](MainModule& m) { return m.ps().main.gravityModifier; },
                  [](MainModule& m, float v) { m.ps().main.gravityModifier = v; })
        .Property("simulationSpace", [](MainModule& m) { return m.ps().main.simulationSpace; },
                  [](MainModule& m, ParticleSimulationSpace v) { m.ps().main.simulationSpace = v; })
        .Property("maxParticles", [](MainModule& m) { return m.ps().main.maxParticles; }, [](MainModule& m, int v) { m.ps().main.maxParticles = v; })
        .End();
    b.Class<EmissionModule>("ParticleSystemEmissionModule")
        .Property("enabled", [](EmissionModule& m) { return m.ps().emission.enabled; }, [](EmissionModule& m, bool v) { m.ps().emission.enabled = v; })
        .Property("rateOverTime", [](EmissionModule& m) { return m.ps().emission.rateOverTime; },
                  [](EmissionModule& m, float v) { m.ps().emission.rateOverTime = v; })
        .Property("burstCount", [](EmissionModule& m) { return int(m.ps().emission.bursts.size()); })
        .Method("AddBurst", [](EmissionModule& m, float time, int count) { m.ps().emission.bursts.push_back({time, count}); })
        .Method("ClearBursts", [](EmissionModule& m) { m.ps().emission.bursts.clear(); })
        .End();
    b.Class<ShapeModule>("ParticleSystemShapeModule")
        .Property("enabled", [](ShapeModule& m) { return m.ps().shape.enabled; }, [](ShapeModule& m, bool v) { m.ps().shape.enabled = v; })
        .Property("shapeType", [](ShapeModule& m) { return m.ps().shape.shapeType; },
                  [](ShapeModule& m, ParticleShapeType v) { m.ps().shape.shapeType = v; })
        .Property("angle", [](ShapeModule& m) { return m.ps().shape.angle; }, [](ShapeModule& m, float v) { m.ps().shape.angle = v; })
        .Property("radius", [](ShapeModule& m) { return m.ps().shape.radius; }, [](ShapeModule& m, float v) { m.ps().shape.radius = v; })
        .End();
    b.Class<CollisionModule>("ParticleSystemCollisionModule")
        .Property("enabled", [](CollisionModule& m) { return m.ps().collision.enabled; }, [](CollisionModule& m, bool v) { m.ps().collision.enabled = v; })
        .Property("bounce", [](CollisionModule& m) { return m.ps().collision.bounce; }, [](CollisionModule& m, float v) { m.ps().collision.bounce = v; })
        .Property("lifetimeLoss", [](CollisionModule& m) { return m.ps().collision.lifetimeLoss; },
                  [](CollisionModule& m, float v) { m.ps().collision.lifetimeLoss = v; })
        .Property("collidesWith", [](CollisionModule& m) { return m.ps().collision.collidesWith; },
                  [](CollisionModule& m, int v) { m.ps().collision.collidesWith = v; })
        .Property("sendCollisionMessages", [](CollisionModule& m) { return m.ps().collision.sendCollisionMessages; },
                  [](CollisionModule& m, bool v) { m.ps().collision.sendCollisionMessages = v; })
        .End();
    b.Class<TriggerModule>("ParticleSystemTriggerModule")
        .Property("enabled", [](TriggerModule& m) { return m.ps().trigger.enabled; }, [](TriggerModule& m, bool v) { m.ps().trigger.enabled = v; })
        .Property("inside", [](TriggerModule& m) { return m.ps().trigger.inside; }, [](TriggerModule& m, ParticleOverlapAction v) { m.ps().trigger.inside = v; })
        .Property("outside", [](TriggerModule& m) { return m.ps().trigger.outside; },
                  [](TriggerModule& m, ParticleOverlapAction v) { m.ps().trigger.outside = v; })
        .Property("enter", [](TriggerModule& m) { return m.ps().trigger.enter; }, [](TriggerModule& m, ParticleOverlapAction v) { m.ps().trigger.enter = v; })
        .Property("exit", [](TriggerModule& m) { return m.ps().trigger.exit; }, [](TriggerModule& m, ParticleOverlapAction v) { m.ps().trigger.exit = v; })
        .Property("colliderCount", [](TriggerModule& m) { return int(m.ps().trigger.colliders.size()); })
        .Method("AddCollider", [](TriggerModule& m, Collider* c) { m.ps().trigger.colliders.emplace_back(c); })
        .Method("SetCollider", [](TriggerModule& m, int i, Collider* c) {
            auto& list = m.ps().trigger.colliders;
            if (i < 0 || i > 63) throw LuaError("trigger collider index " + std::to_string(i) + " is out of range");
            if (size_t(i) >= list.size()) list.resize(size_t(i) + 1);
            list[size_t(i)] = c;
        })
        .Method("GetCollider", [](TriggerModule& m, int i) {
            auto& list = m.ps().trigger.colliders;
            return i >= 0 && size_t(i) < list.size() ? list[size_t(i)].get() : nullptr;
        })
        .End();

    // The lifetime modules hand out copies of their gradient and curve, and take new ones.
    using COL = ColorOverLifetimeModule;
    b.Class<COL>("ParticleSystemColorOverLifetimeModule")
        .Property("enabled", [](COL& m) { return m.ps().colorOverLifetime.enabled; },
                  [](COL& m, bool v) { m.ps().colorOverLifetime.enabled = v; })
        .Property("color", [](COL& m) { return std::make_shared<Gradient>(m.ps().colorOverLifetime.color); },
                  [](COL& m, Gradient& g) { m.ps().colorOverLifetime.color = g; })
        .End();
    using SOL = SizeOverLifetimeModule;
    b.Class<SOL>("ParticleSystemSizeOverLifetimeModule")
        .Property("enabled", [](SOL& m) { return m.ps().sizeOverLifetime.enabled; },
                  [](SOL& m, bool v) { m.ps().sizeOverLifetime.enabled = v; })
        .Property("size", [](SOL& m) { return std::make_shared<AnimationCurve>(m.ps().sizeOverLifetime.size); },
                  [](SOL& m, AnimationCurve& c) { m.ps().sizeOverLifetime.size = c; })
        .Property("sizeMultiplier", [](SOL& m) { return m.ps().sizeOverLifetime.sizeMultiplier; },
                  [](SOL& m, float v) { m.ps().sizeOverLifetime.sizeMultiplier = v; })
        .End();

    using PS = ParticleSystem;
    b.Class<PS, Component>("ParticleSystem")
        .Property("main", [](PS& p) { return ModuleOf<MainModule>(p); })
        .Property("emission", [](PS& p) { return ModuleOf<EmissionModule>(p); })
        .Property("shape", [](PS& p) { return ModuleOf<ShapeModule>(p); })
        .Property("collision", [](PS& p) { return ModuleOf<CollisionModule>(p); })
        .Property("trigger", [](PS& p) { return ModuleOf<TriggerModule>(p); })
        .Property("colorOverLifetime", [](PS& p) { return ModuleOf<ColorOverLifetimeModule>(p); })
        .Property("sizeOverLifetime", [](PS& p) { return ModuleOf<SizeOverLifetimeModule>(p); })
        .Property("isPlaying", [](PS& p) { return p.isPlaying(); })
        .Property("isEmitting", [](PS& p) { return p.isEmitting(); })
        .Property("particleCount", [](PS& p) { return p.particleCount(); })
        .Property("time", [](PS& p) { return p.time(); })
        .Method("Play", [](PS& p) { p.Play(); })
        .Method("Stop", [](PS& p) { p.Stop(); })
        .Method("Clear", [](PS& p) { p.Clear(); })
        .Method("Emit", [](PS& p, int n) { p.Emit(n); })
        .Method("Simulate", Defaults(2), [](PS& p, float t, std::optional<bool>, std::optional<bool> restart) { p.Simulate(t, restart.value_or(true)); })
        .Method("GetParticles", [](PS& p, ParticleList& l) { return p.GetParticles(l); })
        .Method("SetParticles", Defaults(1), [](PS& p, ParticleList& l, std::optional<int> size) { p.SetParticles(l, size.value_or(-1)); })
        .Method("GetTriggerParticles", [](PS& p, int kind, ParticleList& l) { return p.GetTriggerParticles(TriggerKind(kind), l); })
        .Method("SetTriggerParticles", [](PS& p, int kind, ParticleList& l) { p.SetTriggerParticles(TriggerKind(kind), l); })
        .Addable()
        .End();
    b.Class<ParticleSystemRenderer, Renderer>("ParticleSystemRenderer").Addable().End();
}

// Registers the classes in the order they build on each other: curves go into clips, clips into
// pair lists and controllers, and a controller into the animator.
void RegisterAnimation(LuaBinder& b) {
    // Here length is the number of keys, not a time span; on AnimationClip the property of the
    // same name is the clip's own length and can be set.
    b.Class<AnimationCurve>("AnimationCurve")
        .Constructor([] { return std::make_shared<AnimationCurve>(); })
        .Method("AddKey", [](AnimationCurve& c, float t, float v) { c.AddKey(t, v); })
        .Method("Evaluate", [](AnimationCurve& c, float t) { return c.Evaluate(t); })
        .Property("length", [](AnimationCurve& c) { return int(c.keys().size()); })
        .End();
    // Clips are created under shared ownership, so controllers and scripts can hold the same one.
    // The loop flag is bound directly as a field.
    b.Class<AnimationClip, Object>("AnimationClip")
        .Constructor(Defaults(1), [](std::optional<std::string> name) { return std::make_shared<AnimationClip>(name.value_or("New Animation")); })
        .Property("length", [](AnimationClip& c) { return c.length(); }, [](AnimationClip& c, float s) { c.setLength(s); })
        .Field("loop", &AnimationClip::loop)
        .Method("SetCurve", [](AnimationClip& c, std::string property, AnimationCurve& curve) {
            // The clip reports an unknown property by returning false. Turning that into an error
            // shows a misspelt name at once, where otherwise the curve would just be missing.
            if (!c.SetCurve(property, curve)) throw LuaError("AnimationClip.SetCurve: unknown property '" + property + "'");
        })
        .Method("ClearCurves", [](AnimationClip& c) { c.ClearCurves(); })
        .Method("SampleAnimation", [](AnimationClip& c, GameObject* go, float t) { c.SampleAnimation(go, t); })
        .End();
    using L = AnimationClipPairList;
    // Carries the overrides between a script and an override controller: GetOverrides and
    // ApplyOverrides both take such a list. The key is the first half of a pair and the value the
    // second, and indices start at 0.
    b.Class<L>("AnimationClipPairList")
        .Constructor(Defaults(1), [](std::optional<int> capacity) { return std::make_shared<L>(capacity.value_or(0)); })
        .Property("Count", [](L& l) { return int(l.pairs.size()); })
        .Method("Add", [](L& l, std::shared_ptr<AnimationClip> key, std::shared_ptr<AnimationClip> value) { l.pairs.emplace_back(key, value); })
        .Method("Clear", [](L& l) { l.pairs.clear(); })
        .Method("GetKey", [](L& l, int i) { return PairAt(l, i).first; })
        .Method("GetValue", [](L& l, int i) { return PairAt(l, i).second; })
        .End();
    using RC = RuntimeAnimatorController;
    // States are added by name with their clip, and the name is what Animator.Play takes later.
    // The constructor's own name is optional.
    b.Class<RC, Object>("RuntimeAnimatorController")
        .Constructor(Defaults(1), [](std::optional<std::string> name) { return std::make_shared<RC>(name.value_or("Controller")); })
        .Method("AddState", [](RC& c, std::string state, std::shared_ptr<AnimationClip> clip) { c.AddState(state, clip); })
        .Property("animationClips", [](RC& c) { return c.animationClips(); })
        .End();
    using OC = AnimatorOverrideController;
    // Derives from RuntimeAnimatorController, so it can be given to an Animator in place of one.
    // The base controller may be left out of the constructor and assigned later through
    // runtimeAnimatorController. The item methods look clips up by string, not by index.
    b.Class<OC, RC>("AnimatorOverrideController")
        .Constructor(Defaults(1), [](std::shared_ptr<RC> base) { return std::make_shared<OC>(base); })
        .Property("runtimeAnimatorController", [](OC& c) { return c.runtimeAnimatorController(); },
                  [](OC& c, std::shared_ptr<RC> base) { c.setRuntimeAnimatorController(base); })
        .Property("overridesCount", [](OC& c) { return c.overridesCount(); })
        .Property("animationClips", [](OC& c) { return c.animationClips(); })
        .Method("GetOverrides", [](OC& c, L& list) { c.GetOverrides(list); })
        .Method("ApplyOverrides", [](OC& c, L& list) { c.ApplyOverrides(list); })
        .Method("get_Item", [](OC& c, std::string name) { return c.Get(name); })
        .Method("set_Item", [](OC& c, std::string name, std::shared_ptr<AnimationClip> clip) { c.Set(name, clip); })
        .End();
    // The controller is held by shared pointer, so it stays alive while the animator uses it even
    // if the script drops its own reference. Play starts at time 0 unless told otherwise and
    // returns the animator's result to the script.
    b.Class<Animator, Behaviour>("Animator")
        .Property("runtimeAnimatorController", [](Animator& a) { return a.runtimeAnimatorController; },
                  [](Animator& a, std::shared_ptr<RC> c) { a.runtimeAnimatorController = c; })
        .Field("speed", &Animator::speed)
        .Method("Play", Defaults(1), [](Animator& a, std::string state, std::optional<float> t) { return a.Play(state, t.value_or(0)); })
        .Property("currentState", [](Animator& a) { return a.currentState(); })
        .Addable()
        .End();
}
}  // namespace

// Hands the six groups to the binder for later and registers none of them now, so a script that
// uses no physics does not pay for these classes. Each group must therefore work when run on its
// own, at a time when the calling code has long returned.
void RegisterEnginePhysics(LuaBinder& b) {
    b.Deferred(RegisterPhysicsEnums);
    // Collider and the shapes derived from it share one group, so the base is registered in the
    // same run, ahead of them.
    b.Deferred(RegisterColliders);
    b.Deferred(RegisterBodies);
    // Holds the records that Raycast and the contact events hand to scripts, kept apart from the
    // bodies and colliders they refer to.
    b.Deferred(RegisterRecords);
    b.Deferred(RegisterParticles);
    b.Deferred(RegisterAnimation);
}

}  // namespace QuillLua
