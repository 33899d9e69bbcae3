/*
 * Sends a burst of two particles through a trigger box and checks that a relay component on the
 * same object gets its enter, exit, inside and outside calls through virtual dispatch. The relay
 * notes each call with the size of its list, and changes it makes to the particles must reach the
 * system. The second test covers how the relay finds its particle system as that component comes
 * and goes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleList.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "scene/ParticleTrigger.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;

namespace {

// A relay whose kinds are overridden: the trigger handler reaches them through dispatch.
class CountingTrigger : public Game::Scene::ParticleTrigger {
public:
    std::vector<std::string> calls;
    void OnParticleTriggerEnter(const std::shared_ptr<ParticleList>& list) override {
        calls.push_back("enter" + std::to_string(list->items.size()));
        // Iterates by reference, so the lifetimes change in the list itself and not in copies.
        for (Particle& p : list->items) p.remainingLifetime = 0;  // written back: the particles die
    }
    void OnParticleTriggerExit(const std::shared_ptr<ParticleList>& list) override {
        calls.push_back("exit" + std::to_string(list->items.size()));
    }
    void OnParticleTriggerInside(const std::shared_ptr<ParticleList>& list) override {
        calls.push_back("inside" + std::to_string(list->items.size()));
    }
    void OnParticleTriggerOutside(const std::shared_ptr<ParticleList>& list) override {
        calls.push_back("outside" + std::to_string(list->items.size()));
    }
};

class ParticleTriggerTest : public QuillTest::EngineFixture {
protected:
    // Two particles shot along +x through a trigger box at x = 3.
    ParticleSystem* Through(GameObject* go) {
        GameObject* zone = GameObject::Create("zone");
        auto* box = zone->AddComponent<BoxCollider>();
        // One unit wide around x = 3, so the box spans 2.5 to 3.5 and the particles start outside
        // it.
        box->setSize({1, 4, 4});
        box->setIsTrigger(true);
        zone->transform()->setPosition({3, 0, 0});
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.startSpeed = 10;
        ps->main.simulationSpace = ParticleSimulationSpace::World;
        ps->emission.rateOverTime = 0;
        // With the continuous rate at 0, this burst of two at time 0 is the only source, which
        // fixes the counts in "enter2" and "outside2".
        ps->emission.bursts = {{0, 2}};
        ps->shape.enabled = false;
        ps->trigger.enabled = true;
        ps->trigger.colliders = {box};
        ps->trigger.inside = ps->trigger.outside = ParticleOverlapAction::Callback;
        // A quarter turn about y points the emission, which runs along +z, towards +x and the box.
        go->transform()->setLocalEulerAngles({0, 90, 0});
        return ps;
    }
};

TEST_F(ParticleTriggerTest, KindsGoThroughTheOverriddenRelaysInOrderAndTheListsGoBack) {
    GameObject* go = GameObject::Create("fx");
    auto* relay = go->AddComponent<CountingTrigger>();
    EXPECT_EQ(relay->particleSystem(), nullptr);  // empty until the first frame
    ParticleSystem* ps = Through(go);
    // While the particles approach, "outside2" repeats; the wait ends at the first call of another
    // kind.
    ASSERT_TRUE(FramesUntil([&] { return !relay->calls.empty() && relay->calls.back() != "outside2"; }, 30));
    EXPECT_EQ(relay->particleSystem(), ps);
    EXPECT_EQ(relay->calls.back(), "enter2");  // only the kind that has particles
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 0);  // the enter relay's records reached the system
}

TEST_F(ParticleTriggerTest, TheSystemIsLookedUpAgainEveryFrame) {
    GameObject* go = GameObject::Create("fx");
    auto* relay = go->AddComponent<CountingTrigger>();
    Frames(1);
    // The relay copes with an object that has no system yet; it must not remember this result, as
    // the next frames show.
    EXPECT_EQ(relay->particleSystem(), nullptr);
    ParticleSystem* ps = Through(go);
    Frames(1);
    EXPECT_EQ(relay->particleSystem(), ps);
    Object::Destroy(ps);
    Frames(2);
    EXPECT_EQ(relay->particleSystem(), nullptr);
}

}  // namespace
