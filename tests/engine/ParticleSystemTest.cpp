#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleList.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;

namespace {

// Can sit on either side of a collision, but OnParticleTrigger needs a ParticleSystem on the same
// object, as it asks that system for its lists.
class HitJournal : public Behaviour {
public:
    std::vector<std::string> hits;
    int triggers = 0;
    ParticleList enter, exit, inside, outside;
    void OnParticleCollision(GameObject* other) override { hits.push_back(other->name()); }
    void OnParticleTrigger() override {
        ++triggers;
        auto* ps = gameObject()->GetComponent<ParticleSystem>();
        ps->GetTriggerParticles(ParticleTriggerEventType::Enter, enter);
        ps->GetTriggerParticles(ParticleTriggerEventType::Exit, exit);
        ps->GetTriggerParticles(ParticleTriggerEventType::Inside, inside);
        ps->GetTriggerParticles(ParticleTriggerEventType::Outside, outside);
        // Entering particles turn red.
        for (Particle& p : enter.items) p.startColor = {1, 0, 0, 1};
        // Hands the recoloured records back to the system; the trigger test then looks for the red
        // in the system's own particles.
        ps->SetTriggerParticles(ParticleTriggerEventType::Enter, enter);
    }
};

class ParticleSystemTest : public QuillTest::EngineFixture {
protected:
    // A system that shoots its particles straight along +x, one burst at its start.
    ParticleSystem* Shooter(const char* name, int burst) {
        GameObject* go = GameObject::Create(name);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.startSpeed = 10;
        ps->main.startLifetime = 2;
        ps->main.loop = false;
        // In world space the x of a particle can be compared with the colliders' places directly,
        // although the object itself is turned.
        ps->main.simulationSpace = ParticleSimulationSpace::World;
        ps->emission.rateOverTime = 0;
        ps->emission.bursts = {{0, burst}};
        ps->shape.enabled = false;  // from the centre along local +z
        go->transform()->setLocalEulerAngles({0, 90, 0});  // +z turned to +x
        return ps;
    }
};

TEST_F(ParticleSystemTest, EmissionRateBurstsLifetimeAndStopFollowTheSettings) {
    GameObject* go = GameObject::Create("fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main.startLifetime = 0.5f;
    ps->emission.rateOverTime = 30;
    ps->emission.bursts = {{0.0f, 7}};
    Frames(1);  // 1/30 s: the burst and one particle of the rate
    EXPECT_EQ(ps->particleCount(), 8);
    Frames(15);  // past 0.5 s: the burst has died, about 15 of the rate live
    EXPECT_NEAR(ps->particleCount(), 15, 1);
    ps->Stop();
    EXPECT_FALSE(ps->isEmitting());
    // Stop ends the emission but leaves living particles to age. The youngest has 0.5 s, or 15
    // frames, so 16 frames empty the system.
    Frames(16);
    EXPECT_EQ(ps->particleCount(), 0);
    // Emit works on a stopped system too, and adds its particles at once without a frame.
    ps->Emit(3);
    EXPECT_EQ(ps->particleCount(), 3);
    ParticleList list;
    ASSERT_EQ(ps->GetParticles(list), 3);
    EXPECT_FLOAT_EQ(list.items[0].startLifetime, 0.5f);
    EXPECT_FLOAT_EQ(list.items[0].startSize, 1);
}

TEST_F(ParticleSystemTest, ShapesEmitWithinTheirVolumeAtTheStartSpeed) {
    struct Case {
        ParticleShapeType type;
        float angle;
    };
    for (Case c : {Case{ParticleShapeType::Sphere, 0}, Case{ParticleShapeType::Cone, 30}}) {
        GameObject* go = GameObject::Create("fx");
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->shape.shapeType = c.type;
        ps->shape.angle = c.angle;
        ps->shape.radius = 2;
        ps->main.startSpeed = 4;
        // No frame runs after this, so the particles are seen where they were born, with the
        // velocity they started with.
        ps->Emit(200);
        for (const Particle& p : ps->particles()) {
            float r = std::sqrt(p.position.x * p.position.x + p.position.y * p.position.y + p.position.z * p.position.z);
            float v = std::sqrt(p.velocity.x * p.velocity.x + p.velocity.y * p.velocity.y + p.velocity.z * p.velocity.z);
            EXPECT_LE(r, 2.0001f);
            EXPECT_NEAR(v, 4, 1e-4);
            if (c.type == ParticleShapeType::Cone) {
                EXPECT_FLOAT_EQ(p.position.z, 0);
                // The z share of the velocity is the cosine of its angle to the cone's axis. For
                // 30 degrees that is about 0.866, so at speed 4 the z part is at least 3.46.
                EXPECT_GE(p.velocity.z / v, std::cos(30.0f * 3.14159265f / 180) - 1e-4);  // within the cone
            }
        }
    }
}

TEST_F(ParticleSystemTest, GravityModifierAndSimulateMoveParticlesAndLocalSpaceFollowsTheObject) {
    GameObject* go = GameObject::Create("fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->shape.enabled = false;
    ps->main.startSpeed = 0;
    ps->main.gravityModifier = 1;
    ps->emission.rateOverTime = 0;
    ps->emission.bursts = {{0, 1}};
    // Simulate advances the system by itself and leaves it not playing. The start speed is 0, so
    // gravity alone moves the particle. The tolerance below leaves room for stepping: with steps
    // of 1/30 s an Euler sum is off by about 9.81 / 60 = 0.16.
    ps->Simulate(1.0f);
    ASSERT_EQ(ps->particleCount(), 1);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_NEAR(ps->particles()[0].position.y, -0.5f * 9.81f, 0.35f);  // stepped, close to the exact fall
    go->transform()->setPosition({10, 0, 0});
    EXPECT_NEAR(ps->WorldPosition(ps->particles()[0]).x, 10, 1e-4);  // local space moves along
}

TEST_F(ParticleSystemTest, ParticlesBounceOffCollidersAndBothObjectsHearOfTheHit) {
    GameObject* wall = GameObject::Create("wall");
    // One unit thick and centred on x = 3, so the near face is at 2.5.
    wall->AddComponent<BoxCollider>()->setSize({1, 10, 10});
    wall->transform()->setPosition({3, 0, 0});
    auto* wallJournal = wall->AddComponent<HitJournal>();
    ParticleSystem* ps = Shooter("burst", 5);
    ps->collision.enabled = true;
    ps->collision.bounce = 0.5f;
    auto* fxJournal = ps->gameObject()->AddComponent<HitJournal>();

    Frames(12);  // 10 m/s: the wall's face at x = 2.5 is reached after 0.25 s
    // Five particles strike, yet each journal holds one name: the hit is told once for the pair of
    // objects, not once for each particle.
    EXPECT_EQ(fxJournal->hits, std::vector<std::string>{"wall"});
    EXPECT_EQ(wallJournal->hits, std::vector<std::string>{"burst"});
    ASSERT_EQ(ps->particleCount(), 5);
    for (const Particle& p : ps->particles()) {
        // After the hit at 0.25 s, 0.15 s of the 0.4 s remain; at 5 m/s that brings the particles
        // back to about x = 1.75.
        EXPECT_LT(p.position.x, 2.5f);
        EXPECT_NEAR(p.velocity.x, -5, 1e-3);  // reflected at half the speed
    }
}

// An inactive object's colliders are out of the world: particles neither bounce off them
// nor are sorted by them, and nobody hears of a hit.
TEST_F(ParticleSystemTest, AnInactiveWallOrTriggerVolumeIsNotThereForParticles) {
    GameObject* wall = GameObject::Create("wall");
    wall->AddComponent<BoxCollider>()->setSize({1, 10, 10});
    wall->transform()->setPosition({3, 0, 0});
    auto* wallJournal = wall->AddComponent<HitJournal>();
    GameObject* zone = GameObject::Create("zone");
    auto* box = zone->AddComponent<BoxCollider>();
    box->setSize({1, 4, 4});
    box->setIsTrigger(true);
    zone->transform()->setPosition({1.5f, 0, 0});
    ParticleSystem* ps = Shooter("burst", 5);
    ps->collision.enabled = true;
    ps->trigger.enabled = true;
    ps->trigger.colliders = {box};
    auto* fxJournal = ps->gameObject()->AddComponent<HitJournal>();
    wall->SetActive(false);
    zone->SetActive(false);

    Frames(12);
    EXPECT_TRUE(fxJournal->hits.empty());
    EXPECT_TRUE(wallJournal->hits.empty());
    EXPECT_EQ(fxJournal->triggers, 0);
    ASSERT_EQ(ps->particleCount(), 5);
    for (const Particle& p : ps->particles()) EXPECT_GT(p.position.x, 3.5f) << "through where the wall stood";

    // Active again: the wall is back.
    wall->SetActive(true);
    ps->Clear();
    ps->Emit(5);
    Frames(12);
    EXPECT_EQ(fxJournal->hits, std::vector<std::string>{"wall"});
}

TEST_F(ParticleSystemTest, TriggerSortsParticlesIntoOneKindEachAndWritesBackTheEnterList) {
    GameObject* zone = GameObject::Create("zone");
    auto* box = zone->AddComponent<BoxCollider>();
    box->setSize({1, 4, 4});
    box->setIsTrigger(true);
    zone->transform()->setPosition({3, 0, 0});
    ParticleSystem* ps = Shooter("fx", 2);
    ps->trigger.enabled = true;
    ps->trigger.colliders = {box};
    // Inside and outside are asked for as well, so that their empty lists below come from the
    // sorting and not from a kind that was never requested.
    ps->trigger.inside = ParticleOverlapAction::Callback;
    ps->trigger.outside = ParticleOverlapAction::Callback;
    auto* journal = ps->gameObject()->AddComponent<HitJournal>();

    // The volume spans x from 2.5 to 3.5 and a particle covers 1/3 per frame, so it enters after
    // about 8 frames and has left after about 11; 20 are enough for either wait.
    ASSERT_TRUE(FramesUntil([&] { return !journal->enter.items.empty(); }, 20));
    EXPECT_EQ(journal->enter.items.size(), 2u);
    EXPECT_TRUE(journal->inside.items.empty());
    EXPECT_TRUE(journal->outside.items.empty());
    EXPECT_TRUE(journal->exit.items.empty());
    for (const Particle& p : ps->particles()) EXPECT_EQ(p.startColor, (Color{1, 0, 0, 1}));  // the handler's change
    ASSERT_TRUE(FramesUntil([&] { return !journal->exit.items.empty(); }, 20));
    EXPECT_EQ(journal->exit.items.size(), 2u);

    // Kill on exit: the particles leaving a volume go.
    ps->Clear();
    ps->trigger.exit = ParticleOverlapAction::Kill;
    ps->Play();
    ps->Emit(2);
    // In 0.4 s the particles travel 4 units, past the far side at 3.5. Their lifetime is 2 s, so
    // an empty system cannot be due to age.
    Frames(12);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, WritingBackListsOfAnotherLengthKeepsWithinTheParticles) {
    GameObject* go = GameObject::Create("fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->emission.rateOverTime = 0;
    ps->main.maxParticles = 4;
    ParticleList list;
    list.items.resize(10);
    // One second of life outlasts the few frames run below, so the counts do not change through
    // ageing.
    for (auto& p : list.items) p.remainingLifetime = p.startLifetime = 1;
    ps->SetParticles(list);
    EXPECT_EQ(ps->particleCount(), 4);  // capped
    // The second argument limits how many records are taken, here 2 of the 10.
    ps->SetParticles(list, 2);
    EXPECT_EQ(ps->particleCount(), 2);
    ps->SetTriggerParticles(ParticleTriggerEventType::Enter, list);  // no trigger particles: nothing to write
    EXPECT_EQ(ps->particleCount(), 2);

    // Records with NaNs against a collider and a trigger: the steps go on, nothing else is touched.
    GameObject* wall = GameObject::Create("wall");
    auto* box = wall->AddComponent<BoxCollider>();
    ps->collision.enabled = true;
    ps->trigger.enabled = true;
    ps->trigger.colliders = {box};
    list.items[0].position = {NAN, 0, 0};
    list.items[1].velocity = {0, NAN, INFINITY};
    ps->emission.rateOverTime = NAN;
    ps->SetParticles(list, 2);
    Frames(3);
    // Both records survive their NaNs, and the NaN rate has added no particle.
    EXPECT_EQ(ps->particleCount(), 2);
    // One frame at this rate asks for about 3.3e28 particles, far more than an int can hold. The
    // number has to be limited to the free places, here 4 - 2 = 2.
    ps->emission.rateOverTime = 1e30f;  // as many as fit, at once
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 4);
}

}  // namespace
