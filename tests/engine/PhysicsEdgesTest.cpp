// Edges of the physics world: the contact distance between touching and a near miss, layer
// pairs ignored in either order, and the settings a reset brings back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;

namespace {

// Counts the collisions that begin on its object.
class EnterCounter : public Behaviour {
public:
    int enters = 0;
    void OnCollisionEnter(const std::shared_ptr<Collision>&) override { ++enters; }
};

// Counts the fixed steps, each of which steps the world once.
class StepCounter : public Behaviour {
public:
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

class PhysicsEdgesTest : public QuillTest::EngineFixture {
protected:
    // A static 20 x 1 x 20 slab whose top face is at y = 0.
    GameObject* Floor(int layer = 0) {
        GameObject* floor = GameObject::Create("floor");
        floor->layer = layer;
        floor->AddComponent<BoxCollider>()->setSize({20, 1, 20});
        floor->transform()->setPosition({0, -0.5f, 0});
        return floor;
    }
    GameObject* Ball(int layer, Vector3 at) {
        GameObject* ball = GameObject::Create("ball");
        ball->layer = layer;
        ball->transform()->setPosition(at);
        ball->AddComponent<SphereCollider>();
        ball->AddComponent<Rigidbody>();
        return ball;
    }
};

TEST_F(PhysicsEdgesTest, ABallHoveringJustAboveTheFloorTouchesItOnlyWithinOneHundredthOfAMetre) {
    // A large ball keeps Bullet's contact points out to several centimetres, so that near
    // misses come down to the world's own contact distance.
    const struct {
        float gap;
        bool touches;
    } cases[] = {{0.004f, true}, {0.008f, true}, {0.015f, false}, {0.03f, false}, {0.045f, false}};
    for (const auto& c : cases) {
        Engine::Instance().Reset();
        Floor();
        GameObject* ball = GameObject::Create("ball");
        ball->AddComponent<SphereCollider>()->setRadius(5);
        ball->transform()->setPosition({0, 5 + c.gap, 0});
        ball->AddComponent<Rigidbody>()->setUseGravity(false);
        auto* counter = ball->AddComponent<EnterCounter>();
        Frames(3);
        EXPECT_EQ(counter->enters > 0, c.touches) << "gap " << c.gap;
        EXPECT_NEAR(ball->transform()->position().y, 5 + c.gap, 1e-4f) << "the ball stayed where it was";
    }
}

TEST_F(PhysicsEdgesTest, AnIgnoredLayerPairHoldsInEitherOrderAndForEitherCreationOrder) {
    const struct {
        int ignoreA, ignoreB;  // the arguments of IgnoreLayerCollision
        int floorLayer, ballLayer;
        bool floorFirst;
    } cases[] = {
        {8, 9, 8, 9, true},  {8, 9, 8, 9, false}, {8, 9, 9, 8, true},  {8, 9, 9, 8, false},
        {9, 8, 8, 9, true},  {9, 8, 8, 9, false}, {9, 8, 9, 8, true},  {9, 8, 9, 8, false},
    };
    for (const auto& c : cases) {
        Engine::Instance().Reset();
        Physics::IgnoreLayerCollision(c.ignoreA, c.ignoreB);
        EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 9));
        EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
        EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 8));
        GameObject* ball = nullptr;
        if (c.floorFirst) Floor(c.floorLayer);
        ball = Ball(c.ballLayer, {0, 2, 0});
        if (!c.floorFirst) Floor(c.floorLayer);
        Frames(40);
        EXPECT_LT(ball->transform()->position().y, -1)
            << "ignored (" << c.ignoreA << ", " << c.ignoreB << "), floor on " << c.floorLayer << ", ball on " << c.ballLayer
            << (c.floorFirst ? ", floor made first" : ", ball made first");
    }
    // Taking the pair back in the other order makes them collide again.
    Engine::Instance().Reset();
    Physics::IgnoreLayerCollision(8, 9);
    Physics::IgnoreLayerCollision(9, 8, false);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 9));
    Floor(8);
    GameObject* ball = Ball(9, {0, 2, 0});
    Frames(40);
    EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsEdgesTest, AResetBringsBackStandardGravityAndCollidingLayers) {
    Physics::setGravity({1, -2, 3});
    Physics::IgnoreLayerCollision(3, 4);
    Engine::Instance().Reset();
    EXPECT_EQ(Physics::gravity(), (Vector3{0, -9.81f, 0}));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 4));
    // A falling body gains that gravity's speed in every step.
    GameObject* ball = Ball(0, {0, 100, 0});
    auto* body = ball->GetComponent<Rigidbody>();
    body->setDrag(0);
    auto* counter = ball->AddComponent<StepCounter>();
    Frames(30);
    ASSERT_GT(counter->steps, 40);
    EXPECT_NEAR(body->velocity().y, -9.81f * 0.02f * float(counter->steps), 2e-3f);
}

}  // namespace
