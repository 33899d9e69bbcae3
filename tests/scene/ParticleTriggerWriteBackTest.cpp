// Each of the four lists that the relay hands over goes back to the particle system: a change
// made to any one kind reaches the particles.
#include <gtest/gtest.h>

#include <memory>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleList.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "scene/ParticleTrigger.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;

namespace {

// Ends the particles of one kind the first time that kind comes.
class EndingTrigger : public Game::Scene::ParticleTrigger {
public:
    ParticleTriggerEventType kind = ParticleTriggerEventType::Enter;
    int ended = 0;
    void OnParticleTriggerEnter(const std::shared_ptr<ParticleList>& list) override { End(ParticleTriggerEventType::Enter, *list); }
    void OnParticleTriggerExit(const std::shared_ptr<ParticleList>& list) override { End(ParticleTriggerEventType::Exit, *list); }
    void OnParticleTriggerInside(const std::shared_ptr<ParticleList>& list) override {
        End(ParticleTriggerEventType::Inside, *list);
    }
    void OnParticleTriggerOutside(const std::shared_ptr<ParticleList>& list) override {
        End(ParticleTriggerEventType::Outside, *list);
    }

private:
    void End(ParticleTriggerEventType k, ParticleList& list) {
        if (k != kind || ended) return;
        for (Particle& p : list.items) p.remainingLifetime = 0;
        ended = int(list.items.size());
    }
};

class ParticleTriggerWriteBackTest : public QuillTest::EngineFixture {};

TEST_F(ParticleTriggerWriteBackTest, AChangeToAnyOfTheFourKindsReachesTheParticles) {
    const struct {
        const char* name;
        ParticleTriggerEventType kind;
    } cases[] = {
        {"enter", ParticleTriggerEventType::Enter},
        {"exit", ParticleTriggerEventType::Exit},
        {"inside", ParticleTriggerEventType::Inside},
        {"outside", ParticleTriggerEventType::Outside},
    };
    for (const auto& c : cases) {
        // Two particles shot along +x through a trigger box at x = 3.
        GameObject* zone = GameObject::Create("zone");
        auto* box = zone->AddComponent<BoxCollider>();
        box->setSize({1, 4, 4});
        box->setIsTrigger(true);
        zone->transform()->setPosition({3, 0, 0});
        GameObject* go = GameObject::Create("fx");
        auto* relay = go->AddComponent<EndingTrigger>();
        relay->kind = c.kind;
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.startSpeed = 10;
        ps->main.loop = false;
        ps->main.simulationSpace = ParticleSimulationSpace::World;
        ps->emission.rateOverTime = 0;
        ps->emission.bursts = {{0, 2}};
        ps->shape.enabled = false;
        ps->trigger.enabled = true;
        ps->trigger.colliders = {box};
        ps->trigger.enter = ps->trigger.exit = ps->trigger.inside = ps->trigger.outside = ParticleOverlapAction::Callback;
        go->transform()->setLocalEulerAngles({0, 90, 0});

        ASSERT_TRUE(FramesUntil([&] { return relay->ended > 0; }, 60)) << c.name << " never came";
        EXPECT_EQ(relay->ended, 2) << c.name;
        Frames(1);
        EXPECT_EQ(ps->particleCount(), 0) << "the " << c.name << " list was not written back";
        Object::Destroy(go);
        Object::Destroy(zone);
        Frames(1);
    }
}

}  // namespace
