#pragma once
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/Component.h"
#include "engine/Gradient.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/particles/Particle.h"

namespace VellumEngine {

class Collider;
class GameObject;
class ParticleList;

enum class ParticleSimulationSpace { Local = 0, World = 1 };
enum class ParticleShapeType { Sphere = 0, Cone = 4 };
enum class ParticleTriggerEventType { Inside = 0, Outside = 1, Enter = 2, Exit = 3 };
enum class ParticleOverlapAction { Ignore = 0, Kill = 1, Callback = 2 };

// Emits, moves and ages particles once per frame (the engine's particle step). Particles
// may bounce off the physics world's colliders and be sorted by trigger colliders; the
// events of a step reach the behaviours after every system has stepped.
class ParticleSystem : public Component {
public:
    struct Burst {
        float time = 0;
        int count = 0;
    };
    struct MainModule {
        float duration = 5;
        bool loop = true;
        bool playOnAwake = true;
        float startLifetime = 5;
        float startSpeed = 5;
        float startSize = 1;
        Color startColor{1, 1, 1, 1};
        float gravityModifier = 0;
        ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
        int maxParticles = 1000;
    };
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 10;
        std::vector<Burst> bursts;
    };
    struct ShapeModule {
        bool enabled = true;
        ParticleShapeType shapeType = ParticleShapeType::Cone;
        float angle = 25;  // degrees, cone only
        float radius = 1;
    };
    struct CollisionModule {
        bool enabled = false;
        float bounce = 1;         // share of the speed kept by a bounce
        float lifetimeLoss = 0;   // share of the start lifetime lost on each bounce
        int collidesWith = -1;    // layer mask
        bool sendCollisionMessages = true;
    };
    struct TriggerModule {
        bool enabled = false;
        std::vector<Handle<Collider>> colliders;
        ParticleOverlapAction inside = ParticleOverlapAction::Ignore;
        ParticleOverlapAction outside = ParticleOverlapAction::Ignore;
        ParticleOverlapAction enter = ParticleOverlapAction::Callback;
        ParticleOverlapAction exit = ParticleOverlapAction::Callback;
    };

    // Over a particle's life (0 at its birth, 1 at its end): its start colour times the
    // gradient's colour, and its start size times the curve and the multiplier.
    struct ColorOverLifetimeModule {
        bool enabled = false;
        Gradient color;
    };
    struct SizeOverLifetimeModule {
        bool enabled = false;
        AnimationCurve size{{{0, 1}, {1, 1}}};
        float sizeMultiplier = 1;
    };

    ParticleSystem();
    ~ParticleSystem() override;

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    CollisionModule collision;
    TriggerModule trigger;
    ColorOverLifetimeModule colorOverLifetime;
    SizeOverLifetimeModule sizeOverLifetime;

    void Play();
    // Stops emitting; the particles alive go on until their lifetime ends.
    void Stop();
    void Clear();
    // Emits count particles now, as many as maxParticles leaves room for.
    void Emit(int count);
    // Runs the system forward by t seconds at once and leaves it paused there.
    void Simulate(float t, bool restart = true);

    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && emitting_; }
    float time() const { return time_; }
    int particleCount() const { return int(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }

    // Copies the live particles into the list; returns their number.
    int GetParticles(ParticleList& list) const;
    // Replaces the live particles by the first size records of the list (all when size < 0);
    // records beyond maxParticles are dropped.
    void SetParticles(const ParticleList& list, int size = -1);
    // The particles of one kind found by the last step's trigger test (kinds whose action is
    // Callback only); returns their number.
    int GetTriggerParticles(ParticleTriggerEventType kind, ParticleList& list) const;
    // Writes records back over the particles of that kind, in order; records beyond the
    // kind's count are ignored, and a shorter list leaves the remaining particles as they were.
    void SetTriggerParticles(ParticleTriggerEventType kind, const ParticleList& list);

    // A particle's position in world space.
    Vector3 WorldPosition(const Particle& p) const;
    // A particle's colour and size now, with the lifetime modules applied.
    Color CurrentColor(const Particle& p) const;
    float CurrentSize(const Particle& p) const;
    // How far through its life a particle is, 0 to 1.
    static float AgeFraction(const Particle& p) {
        if (!(p.startLifetime > 0)) return 1;
        float age = 1 - p.remainingLifetime / p.startLifetime;
        return age < 0 ? 0 : age > 1 ? 1 : age;
    }

    void OnAttached() override;
    std::shared_ptr<Component> Clone() const override;

    // The engine's particle step: every system, then their events.
    static void StepAll(float seconds);
    static const std::vector<ParticleSystem*>& All();

private:
    void Step(float seconds);
    void EmitOne();
    void MoveAndCollide(float seconds);
    void SortTriggers();
    void DeliverEvents();
    void ApplyKills();
    void RemoveDead();
    std::vector<int>& TriggerList(ParticleTriggerEventType kind) { return triggerLists_[int(kind)]; }
    const std::vector<int>& TriggerList(ParticleTriggerEventType kind) const { return triggerLists_[int(kind)]; }

    std::vector<Particle> particles_;
    std::vector<int> triggerLists_[4];
    std::vector<int> killed_;
    std::vector<Handle<GameObject>> hitObjects_;  // what this step's particles hit
    bool playing_ = false, emitting_ = false;
    float time_ = 0;
    float emitDebt_ = 0;
    std::mt19937 random_;
};

}  // namespace VellumEngine
