#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleList.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace VellumEngine {

namespace {
constexpr float kPi = 3.14159265358979f;
// Simulate cuts longer times into steps of at most this, so 0.05 seconds runs as 1/30 and then
// about 1/60.
constexpr float kLargestSimulateStep = 1.0f / 30.0f;

std::vector<ParticleSystem*>& Registry() {
    // Never destroyed: systems that die at the end of the process still unregister.
    static auto* systems = new std::vector<ParticleSystem*>();
    return *systems;
}

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Deliver(GameObject* go, const std::function<void(Behaviour*)>& call) {
    if (!go || go->IsDestroyPending() || go->IsDestroyed()) return;
    auto components = go->components();  // a handler may add or remove components
    for (const auto& comp : components) {
        auto* b = dynamic_cast<Behaviour*>(comp.get());
        // Checked again for each component, since an earlier handler may have destroyed this one
        // or the whole object.
        if (!b || b->IsDestroyed() || b->IsDestroyPending() || go->IsDestroyPending()) continue;
        try {
            // A standard exception is logged here so that the remaining behaviours still get the
            // event.
            call(b);
        } catch (const std::exception& e) {
            Console::Write(LogType::Exception, e.what(), "a particle event of " + go->name());
        }
    }
}
}  // namespace

ParticleSystem::ParticleSystem() : random_(0x5eed) {}

ParticleSystem::~ParticleSystem() {
    auto& all = Registry();
    // The registry holds plain pointers, so a system must leave it before its memory goes.
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void ParticleSystem::OnAttached() {
    Registry().push_back(this);
    // The multiplier is odd, so different 32-bit ids give different seeds.
    random_.seed(std::uint32_t(GetInstanceID()) * 2654435761u);
    if (main.playOnAwake) Play();
}

const std::vector<ParticleSystem*>& ParticleSystem::All() { return Registry(); }

// ---- control ----

void ParticleSystem::Play() {
    if (!playing_ || !emitting_) {
        // A one-shot system that ran to its end starts over; otherwise the clock continues from
        // where it stood.
        if (!emitting_ && !main.loop && time_ >= main.duration) time_ = 0;
        playing_ = emitting_ = true;
    }
}

// Ends emission only; live particles go on moving and ageing.
void ParticleSystem::Stop() { emitting_ = false; }

void ParticleSystem::Clear() {
    particles_.clear();
    // These indices would otherwise name particles that no longer exist.
    for (auto& l : triggerLists_) l.clear();
    killed_.clear();
}

void ParticleSystem::Emit(int count) {
    // Emission stops silently at maxParticles, and a zero or negative count emits nothing.
    for (int i = 0; i < count && int(particles_.size()) < main.maxParticles; ++i) EmitOne();
}

void ParticleSystem::Simulate(float t, bool restart) {
    if (!std::isfinite(t) || t < 0) {
        Console::Write(LogType::Warning, "ParticleSystem.Simulate needs a finite time of at least 0.");
        return;
    }
    if (restart) {
        Clear();
        time_ = 0;
        emitDebt_ = 0;
    }
    playing_ = emitting_ = true;
    while (t > 0) {
        float step = std::min(t, kLargestSimulateStep);
        Step(step);
        t -= step;
    }
    // Handlers run once, after the last step: they hear of collisions gathered over all the steps,
    // but the trigger lists are those of the last step.
    DeliverEvents();
    ApplyKills();
    playing_ = false;  // paused where it got to
}

// ---- records ----

int ParticleSystem::GetParticles(ParticleList& list) const {
    list.items = particles_;
    return int(particles_.size());
}

void ParticleSystem::SetParticles(const ParticleList& list, int size) {
    // A negative size means the whole list. Size 50 with 20 records and room for 10 keeps 10.
    size_t n = size < 0 ? list.items.size() : std::min(list.items.size(), size_t(size));
    n = std::min(n, size_t(std::max(main.maxParticles, 0)));
    particles_.assign(list.items.begin(), list.items.begin() + std::ptrdiff_t(n));
    // The step's trigger kinds and kills named the old particles.
    for (auto& l : triggerLists_) l.clear();
    killed_.clear();
}

int ParticleSystem::GetTriggerParticles(ParticleTriggerEventType kind, ParticleList& list) const {
    const std::vector<int>& indices = TriggerList(kind);
    list.items.clear();
    list.items.reserve(indices.size());
    // Copies records in index order, the order SetTriggerParticles expects them back in.
    for (int i : indices) list.items.push_back(particles_[size_t(i)]);
    return int(indices.size());
}

void ParticleSystem::SetTriggerParticles(ParticleTriggerEventType kind, const ParticleList& list) {
    const std::vector<int>& indices = TriggerList(kind);
    size_t n = std::min(indices.size(), list.items.size());
    for (size_t k = 0; k < n; ++k) {
        // Record k goes to the particle at index k of the list, so a caller must not reorder or
        // remove records in between; surplus records are ignored.
        Particle& p = particles_[size_t(indices[k])];
        bool inside = p.insideTrigger;
        p = list.items[k];
        p.insideTrigger = inside;  // the trigger test's own state stays
    }
}

Color ParticleSystem::CurrentColor(const Particle& p) const {
    if (!colorOverLifetime.enabled) return p.startColor;
    Color g = colorOverLifetime.color.Evaluate(AgeFraction(p));
    return {p.startColor.r * g.r, p.startColor.g * g.g, p.startColor.b * g.b, p.startColor.a * g.a};
}

float ParticleSystem::CurrentSize(const Particle& p) const {
    if (!sizeOverLifetime.enabled) return p.startSize;
    return p.startSize * sizeOverLifetime.size.Evaluate(AgeFraction(p)) * sizeOverLifetime.sizeMultiplier;
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
    return main.simulationSpace == ParticleSimulationSpace::World ? p.position : transform()->TransformPoint(p.position);
}

// ---- simulation ----

void ParticleSystem::EmitOne() {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // With the shape disabled, particles start at the system's origin and head along its +z.
    Vector3 pos, dir{0, 0, 1};
    if (shape.enabled && shape.shapeType == ParticleShapeType::Sphere) {
        // Uniform in the ball, moving outwards from its centre.
        float z = unit(random_) * 2 - 1, a = unit(random_) * 2 * kPi;
        // Radius of the unit sphere's circle at height z: 0.8 for z = 0.6. An even z with an even
        // angle spreads directions evenly.
        float s = std::sqrt(std::max(0.0f, 1 - z * z));
        dir = {s * std::cos(a), s * std::sin(a), z};
        // Volume grows with the cube of the radius, so the cube root keeps the density even: a
        // draw of 0.125 lands at half the radius.
        pos = dir * (shape.radius * std::cbrt(unit(random_)));
    } else if (shape.enabled) {
        // From a disc of the cone's radius, spread up to the cone's angle around +z.
        float a = unit(random_) * 2 * kPi, r = std::sqrt(unit(random_));
        // The square root in r does the same for area: a draw of 0.25 lands halfway out.
        Vector3 onDisc{std::cos(a) * r, std::sin(a) * r, 0};
        pos = onDisc * shape.radius;
        // The tilt grows from none at the centre to the full angle at the rim: at 45 degrees, r =
        // 0.5 gives a sideways part of 0.5 against 1 forwards. The clamp to 89 keeps the tangent
        // finite.
        float spread = std::tan(std::clamp(shape.angle, 0.0f, 89.0f) * kPi / 180.0f) * r;
        // The lower bound on r avoids dividing zero by zero at the exact centre.
        Vector3 d{onDisc.x / std::max(r, 1e-6f) * spread, onDisc.y / std::max(r, 1e-6f) * spread, 1};
        float len = std::sqrt(Dot(d, d));
        dir = d * (1 / len);
    }
    Particle p;
    p.startLifetime = p.remainingLifetime = main.startLifetime;
    p.startSize = main.startSize;
    p.startColor = main.startColor;
    p.randomSeed = std::uint32_t(random_());
    p.position = pos;
    p.velocity = dir * main.startSpeed;
    if (main.simulationSpace == ParticleSimulationSpace::World) {
        Transform* t = transform();
        p.position = t->TransformPoint(pos);
        // Velocity is rotated but not scaled, so the system's scale does not change the start
        // speed.
        p.velocity = t->rotation() * p.velocity;
    }
    particles_.push_back(p);
}

void ParticleSystem::MoveAndCollide(float seconds) {
    // The change in velocity over this step, not an acceleration.
    Vector3 g = PhysicsWorld::Instance().gravity() * (main.gravityModifier * seconds);
    bool world = main.simulationSpace == ParticleSimulationSpace::World;
    Transform* t = transform();
    // Gravity acts in world space; for local particles it is turned into the system's space.
    Vector3 gLocal = world ? g : t->rotation().Inverse() * g;
    bool collide = collision.enabled;
    PhysicsWorld& physics = PhysicsWorld::Instance();
    for (Particle& p : particles_) {
        p.remainingLifetime -= seconds;
        // Velocity changes before position, so the move already includes this step's gravity.
        p.velocity = p.velocity + gLocal;
        Vector3 from = p.position;
        p.position = p.position + p.velocity * seconds;
        if (!collide) continue;
        // The ray test works in world space, so local particles are converted for it and the
        // result is converted back below.
        Vector3 a = world ? from : t->TransformPoint(from);
        Vector3 b = world ? p.position : t->TransformPoint(p.position);
        RaycastHit hit;
        if (!IsFinite(a) || !IsFinite(b)) continue;  // a record written with NaNs never reaches the physics world
        if (!physics.RaycastSegment(a, b, collision.collidesWith, false, hit)) continue;
        // Bounce off the surface, just in front of it.
        Vector3 n = hit.normal;
        // The small gap keeps the next step's segment from starting on the surface. The rest of
        // this step's travel is dropped.
        Vector3 at = hit.point + n * 0.001f;
        Vector3 v = world ? p.velocity : t->rotation() * p.velocity;
        // Mirrors the velocity about the surface: (1, -2, 0) on normal (0, 1, 0) becomes (1, 2,
        // 0). Bounce then scales all of it, so 0.5 leaves (0.5, 1, 0).
        v = (v - n * (2 * Dot(v, n))) * collision.bounce;
        p.position = world ? at : t->InverseTransformPoint(at);
        p.velocity = world ? v : t->rotation().Inverse() * v;
        // The loss is a share of the start lifetime: 0.25 of 4 seconds takes one second per hit.
        p.remainingLifetime -= collision.lifetimeLoss * p.startLifetime;
        if (collision.sendCollisionMessages && hit.collider) {
            Handle<GameObject> other(hit.collider->gameObject());
            // Each object is kept once per delivery however many particles hit it. Handles are
            // used because the object may be gone by then.
            if (std::find(hitObjects_.begin(), hitObjects_.end(), other) == hitObjects_.end()) hitObjects_.push_back(other);
        }
    }
}

void ParticleSystem::SortTriggers() {
    for (auto& l : triggerLists_) l.clear();
    if (!trigger.enabled) return;
    std::vector<Collider*> volumes;
    for (const auto& h : trigger.colliders)
        // An inactive object's volume sorts nothing.
        if (Collider* c = h.get(); c && c->enabled() && c->gameObject()->activeInHierarchy()) volumes.push_back(c);
    if (volumes.empty()) return;
    auto action = [&](ParticleTriggerEventType kind) {
        switch (kind) {
            case ParticleTriggerEventType::Inside: return trigger.inside;
            case ParticleTriggerEventType::Outside: return trigger.outside;
            case ParticleTriggerEventType::Enter: return trigger.enter;
            case ParticleTriggerEventType::Exit: return trigger.exit;
        }
        return ParticleOverlapAction::Ignore;
    };
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        Vector3 w = WorldPosition(p);
        bool inside = std::any_of(volumes.begin(), volumes.end(), [&](Collider* c) { return c->ContainsPoint(w); });
        // Each particle is of exactly one kind per step.
        ParticleTriggerEventType kind = inside ? (p.insideTrigger ? ParticleTriggerEventType::Inside : ParticleTriggerEventType::Enter)
                                               : (p.insideTrigger ? ParticleTriggerEventType::Exit : ParticleTriggerEventType::Outside);
        p.insideTrigger = inside;
        switch (action(kind)) {
            case ParticleOverlapAction::Callback: TriggerList(kind).push_back(int(i)); break;
            case ParticleOverlapAction::Kill: killed_.push_back(int(i)); break;
            case ParticleOverlapAction::Ignore: break;
        }
    }
}

void ParticleSystem::Step(float seconds) {
    if (!(seconds > 0)) return;
    ApplyKills();
    RemoveDead();
    // A cap lowered below the particles alive: the newest beyond it go.
    if (particles_.size() > size_t(std::max(main.maxParticles, 0))) {
        particles_.resize(size_t(std::max(main.maxParticles, 0)));
        for (auto& l : triggerLists_) l.clear();
    }
    if (playing_) {
        float before = time_;
        time_ += seconds;
        if (emitting_ && emission.enabled && emission.rateOverTime > 0 && std::isfinite(emission.rateOverTime)) {
            // Never owe more than the system can hold (a huge rate must not overflow the count).
            emitDebt_ = std::min(emitDebt_ + emission.rateOverTime * seconds, float(std::max(main.maxParticles, 0)) + 1);
            int n = int(emitDebt_);
            emitDebt_ -= float(n);
            Emit(n);
        }
        if (emitting_ && emission.enabled)
            for (const Burst& b : emission.bursts)
                if (b.time >= before && b.time < time_) Emit(b.count);
        if (time_ >= main.duration) {
            if (main.loop) {
                time_ = std::fmod(time_, std::max(main.duration, 1e-3f));
                if (emitting_ && emission.enabled)
                    for (const Burst& b : emission.bursts)
                        if (b.time < time_) Emit(b.count);  // bursts of the new loop already passed
            } else {
                emitting_ = false;
                time_ = main.duration;
            }
        }
    }
    MoveAndCollide(seconds);
    RemoveDead();
    SortTriggers();
}

void ParticleSystem::RemoveDead() {
    // A NaN lifetime counts as dead. Survivors keep their order but may change index.
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return !(p.remainingLifetime > 0); }),
                     particles_.end());
}

void ParticleSystem::DeliverEvents() {
    GameObject* self = gameObject();
    std::vector<Handle<GameObject>> hits;
    // Emptied before any handler runs, so hits recorded during delivery wait for the next one.
    hits.swap(hitObjects_);
    for (const auto& h : hits) {
        GameObject* other = h.get();
        if (!other) continue;
        Deliver(self, [other](Behaviour* b) { b->OnParticleCollision(other); });
        Deliver(other, [self](Behaviour* b) { b->OnParticleCollision(self); });
    }
    bool any = std::any_of(std::begin(triggerLists_), std::end(triggerLists_), [](const std::vector<int>& l) { return !l.empty(); });
    // One call per system, not per particle; handlers fetch the particles with
    // GetTriggerParticles.
    if (any) Deliver(self, [](Behaviour* b) { b->OnParticleTrigger(); });
}

void ParticleSystem::ApplyKills() {
    if (killed_.empty()) return;
    for (int i : killed_)
        if (size_t(i) < particles_.size()) particles_[size_t(i)].remainingLifetime = 0;
    killed_.clear();
    // The removal below shifts particles, so the trigger lists end here.
    for (auto& l : triggerLists_) l.clear();
    RemoveDead();
}

void ParticleSystem::StepAll(float seconds) {
    if (Registry().empty()) return;
    if (PhysicsWorld* world = PhysicsWorld::IfCreated()) world->Refresh();  // colliders moved since the physics step
    static std::vector<Handle<ParticleSystem>> stepped;  // kept from frame to frame: no allocation per frame
    stepped.clear();
    // No handlers run during this loop, so a handler that creates or destroys systems cannot
    // disturb the registry while it is being walked.
    for (ParticleSystem* s : Registry()) {
        if (s->IsDestroyed() || !s->gameObject() || !s->gameObject()->activeInHierarchy()) continue;
        s->Step(seconds);
        stepped.emplace_back(s);
    }
    for (const auto& h : stepped)
        if (ParticleSystem* s = h.get()) s->DeliverEvents();
    for (const auto& h : stepped)
        if (ParticleSystem* s = h.get()) s->ApplyKills();
}

std::shared_ptr<Component> ParticleSystem::Clone() const {
    auto copy = std::make_shared<ParticleSystem>();
    copy->main = main, copy->emission = emission, copy->shape = shape, copy->collision = collision, copy->trigger = trigger;
    copy->colorOverLifetime = colorOverLifetime, copy->sizeOverLifetime = sizeOverLifetime;
    return copy;
}

}  // namespace VellumEngine
