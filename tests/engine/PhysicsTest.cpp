#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collision.h"
#include "engine/physics/ControllerColliderHit.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "support/ConsoleCapture.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;

namespace {

// Writes the physics events its object receives, with the other object's name.
class Journal : public Behaviour {
public:
    std::vector<std::string> events;
    std::shared_ptr<Collision> firstEnter;
    std::shared_ptr<ControllerColliderHit> lastHit;
    // Both switches act after the enter has been written down, so the event is in the list even
    // when the handler destroys its object or throws.
    bool destroySelfOnEnter = false;
    bool throwOnEnter = false;

    // Holds FixedUpdate calls and collision enters in one list, which makes their order visible;
    // events alone could not show it.
    std::vector<std::string> phases;
    void FixedUpdate() override { phases.push_back("fixed"); }
    void OnCollisionEnter(const std::shared_ptr<Collision>& c) override {
        events.push_back("enter " + c->gameObject->name());
        phases.push_back(std::string("enter@") + Engine::Instance().currentPhase());
        if (!firstEnter) firstEnter = c;
        if (destroySelfOnEnter) Object::Destroy(gameObject());
        if (throwOnEnter) throw std::runtime_error("handler failed");
    }
    void OnCollisionStay(const std::shared_ptr<Collision>& c) override {
        // A resting contact reports its stay again and again, so a run of stays with one object is
        // stored as a single entry; after a different event a new entry starts.
        if (events.empty() || events.back() != "stay " + c->gameObject->name()) events.push_back("stay " + c->gameObject->name());
    }
    void OnCollisionExit(const std::shared_ptr<Collision>& c) override { events.push_back("exit " + c->gameObject->name()); }
    void OnTriggerEnter(Collider* other) override { events.push_back("trigger-enter " + other->gameObject()->name()); }
    void OnTriggerExit(Collider* other) override { events.push_back("trigger-exit " + other->gameObject()->name()); }
    void OnControllerColliderHit(const std::shared_ptr<ControllerColliderHit>& hit) override {
        events.push_back("hit " + hit->gameObject->name());
        lastHit = hit;
    }
};

class PhysicsTest : public QuillTest::EngineFixture {
protected:
    // The box is 1 high and centred at -0.5, so its top lies at y = 0 and a resting height is
    // simply the distance from an object's origin down to its lowest point.
    GameObject* Floor() {
        GameObject* floor = GameObject::Create("floor");
        floor->AddComponent<BoxCollider>()->setSize({20, 1, 20});
        floor->transform()->setPosition({0, -0.5f, 0});
        return floor;
    }
    // The collider keeps its default radius of 0.5, so a ball settles at y = 0.5 unless the test
    // changes the radius.
    GameObject* Ball(const std::string& name, Vector3 at) {
        GameObject* ball = GameObject::Create(name);
        ball->transform()->setPosition(at);
        ball->AddComponent<SphereCollider>();
        ball->AddComponent<Rigidbody>();
        return ball;
    }
};

TEST_F(PhysicsTest, BallFallsLandsAndRestsOnTheFloorWithEnterStayAndExitOnBothObjects) {
    GameObject* floor = Floor();
    auto* floorJournal = floor->AddComponent<Journal>();
    GameObject* ball = Ball("ball", {0, 3, 0});
    auto* ballJournal = ball->AddComponent<Journal>();

    Frames(45);  // 1.5 s: falls 2.5 m in about 0.7 s
    EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.05f);
    ASSERT_GE(ballJournal->events.size(), 2u);
    EXPECT_EQ(ballJournal->events[0], "enter floor");
    EXPECT_EQ(ballJournal->events[1], "stay floor");
    EXPECT_EQ(floorJournal->events[0], "enter ball");

    // The record: the other collider, contacts with normals towards the receiver, the speed of impact.
    const Collision& c = *ballJournal->firstEnter;
    EXPECT_EQ(c.collider.get(), floor->GetComponent<BoxCollider>());
    EXPECT_EQ(c.rigidbody.get(), nullptr);
    ASSERT_FALSE(c.contacts.empty());
    EXPECT_NEAR(c.contacts[0].normal.y, 1, 1e-3);
    EXPECT_NEAR(c.contacts[0].point.y, 0, 0.1);  // mid-way through the first step's overlap
    // Relative velocity is the other object's minus the receiver's: 0 - (-7) = +7 for the ball,
    // and -7 for the floor, which sees the ball coming down. The bound of 5 leaves slack.
    EXPECT_GT(c.relativeVelocity.y, 5.0f);  // the floor comes at the ball at ~7 m/s
    EXPECT_NEAR(floorJournal->firstEnter->contacts[0].normal.y, -1, 1e-3);
    EXPECT_LT(floorJournal->firstEnter->relativeVelocity.y, -5.0f);

    // Lifted off: the contact ends on both sides.
    ball->GetComponent<Rigidbody>()->setVelocity({0, 8, 0});
    // Three frames are 0.1 s, in which 8 m/s lifts the ball about 0.75 m. It is clear of the floor
    // by then, and a much longer wait would end in a second enter.
    Frames(3);
    EXPECT_EQ(ballJournal->events.back(), "exit floor");
    EXPECT_EQ(floorJournal->events.back(), "exit ball");
}

TEST_F(PhysicsTest, EventsOfAStepComeAfterItInsideTheFixedSteps) {
    Floor();
    GameObject* ball = Ball("ball", {0, 0.6f, 0});
    auto* journal = ball->AddComponent<Journal>();
    Frames(10);
    // FixedUpdate, then the physics step, then its events: the enter follows a fixed update.
    auto enter = std::find(journal->phases.begin(), journal->phases.end(), "enter@fixed steps");
    ASSERT_NE(enter, journal->phases.end());
    ASSERT_NE(enter, journal->phases.begin());
    EXPECT_EQ(*(enter - 1), "fixed");
}

TEST_F(PhysicsTest, AnInstantiatedCopyHasItsOwnBodyWithTheSameSettings) {
    Floor();
    GameObject* ball = Ball("ball", {0, 3, 0});
    ball->GetComponent<SphereCollider>()->setRadius(0.25f);
    ball->GetComponent<Rigidbody>()->setMass(4);
    GameObject* copy = Object::Instantiate(ball);
    // Moved 5 m aside so the two cannot touch. Each must then keep its own x, which would fail if
    // one body drove both transforms.
    copy->transform()->setPosition({5, 3, 0});
    Frames(45);
    ASSERT_NE(copy->GetComponent<Rigidbody>(), nullptr);
    EXPECT_FLOAT_EQ(copy->GetComponent<Rigidbody>()->mass(), 4);
    EXPECT_FLOAT_EQ(copy->GetComponent<SphereCollider>()->radius(), 0.25f);
    EXPECT_NEAR(copy->transform()->position().y, 0.25f, 0.05f);  // fell and rests on its own radius
    EXPECT_NEAR(copy->transform()->position().x, 5, 0.05f);
    EXPECT_NEAR(ball->transform()->position().x, 0, 0.05f);
}

TEST_F(PhysicsTest, EachShapeRestsOnTheFloorAtItsOwnHeightAndContainsWhatItEncloses) {
    Floor();
    struct Case {
        const char* name;
        std::function<Collider*(GameObject*)> add;
        float restingY;        // the object's height once at rest
        Vector3 inside, outside;  // offsets from the object, at rest
    };
    // The points sit near the surfaces, so a curved shape tested as its bounding box fails.
    // Sphere: (0.5, 0.5) is 0.71 from the centre, inside 0.75, and (0.6, 0.6) is 0.85, outside.
    // Upright capsule, 2 high with radius 0.5: (0.45, 0.9) is 0.60 from the centre of the top cap
    // at y = 0.5, so outside. Offset box: it spans 0.5 to 1.5 above its object, which therefore
    // rests at -0.5, and 0.4 is just below the box.
    std::vector<Case> cases = {
        {"box", [](GameObject* g) { auto* c = g->AddComponent<BoxCollider>(); c->setSize({2, 1, 2}); return c; }, 0.5f,
         {0.9f, 0.4f, 0.9f}, {1.1f, 0, 0}},
        {"sphere", [](GameObject* g) { auto* c = g->AddComponent<SphereCollider>(); c->setRadius(0.75f); return c; }, 0.75f,
         {0.5f, 0.5f, 0}, {0.6f, 0.6f, 0}},
        {"upright capsule", [](GameObject* g) { return g->AddComponent<CapsuleCollider>(); }, 1.0f, {0, 0.9f, 0}, {0.45f, 0.9f, 0}},
        {"lying capsule",
         [](GameObject* g) {
             auto* c = g->AddComponent<CapsuleCollider>();
             // Direction 0 lays the capsule along x. A height of 3 puts its ends at 1.5 either
             // side, so 1.4 is inside, and it rests on its radius.
             c->setDirection(0);
             c->setHeight(3);
             return c;
         },
         0.5f, {1.4f, 0, 0}, {0, 0.6f, 0}},
        {"offset box", [](GameObject* g) { auto* c = g->AddComponent<BoxCollider>(); c->setCenter({0, 1, 0}); return c; }, -0.5f,
         {0, 1.4f, 0}, {0, 0.4f, 0}},
    };
    std::vector<GameObject*> objects;
    // The five shapes stand at x = -8, -4, 0, 4 and 8, far enough apart for the longest, 3 m. The
    // floor ends at x = 10, so a sixth case would start at 12 and miss it.
    float x = -8;
    for (const Case& c : cases) {
        GameObject* go = GameObject::Create(c.name);
        go->transform()->setPosition({x, 3, 0});
        x += 4;
        c.add(go);
        auto* rb = go->AddComponent<Rigidbody>();
        // Without this a shape could tip over, and the offsets, given along the world axes, would
        // no longer match it.
        rb->setFreezeRotation(true);
        objects.push_back(go);
    }
    Frames(60);
    for (size_t i = 0; i < cases.size(); ++i) {
        GameObject* go = objects[i];
        Vector3 p = go->transform()->position();
        EXPECT_NEAR(p.y, cases[i].restingY, 0.05f) << cases[i].name;
        auto* collider = go->GetComponent<Collider>();
        EXPECT_TRUE(collider->ContainsPoint(p + cases[i].inside)) << cases[i].name;
        EXPECT_FALSE(collider->ContainsPoint(p + cases[i].outside)) << cases[i].name;
    }
}

TEST_F(PhysicsTest, TriggerReportsEnterAndExitWithTheOtherColliderAndDoesNotStopTheBody) {
    // The zone fills y = 1.5 to 2.5, so a ball of radius 0.5 overlaps it from centre height 3 down
    // to 1, about 0.45 s to 0.78 s into the fall. The 40 frames (1.33 s) cover both ends.
    GameObject* zone = GameObject::Create("zone");
    auto* box = zone->AddComponent<BoxCollider>();
    box->setSize({4, 1, 4});
    box->setIsTrigger(true);
    zone->transform()->setPosition({0, 2, 0});
    auto* zoneJournal = zone->AddComponent<Journal>();
    GameObject* ball = Ball("ball", {0, 4, 0});
    auto* ballJournal = ball->AddComponent<Journal>();

    Frames(40);
    EXPECT_LT(ball->transform()->position().y, 0);  // fell through
    EXPECT_EQ(zoneJournal->events, (std::vector<std::string>{"trigger-enter ball", "trigger-exit ball"}));
    EXPECT_EQ(ballJournal->events, (std::vector<std::string>{"trigger-enter zone", "trigger-exit zone"}));
}

// An inactive object takes no part: its colliders and body leave the world (queries too),
// and come back when it is active again; a body comes back at rest.
TEST_F(PhysicsTest, AFloorDeactivatedBeforeTheBallArrivesIsNotThere) {
    GameObject* floor = Floor();
    auto* floorJournal = floor->AddComponent<Journal>();
    GameObject* ball = Ball("ball", {0, 3, 0});
    auto* ballJournal = ball->AddComponent<Journal>();
    Frames(5);
    floor->SetActive(false);
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({3, 10, 0}, {0, -1, 0}, hit)) << "the ray goes through where the floor was";
    Frames(40);
    EXPECT_LT(ball->transform()->position().y, -1);
    EXPECT_TRUE(ballJournal->events.empty());
    EXPECT_TRUE(floorJournal->events.empty());

    floor->SetActive(true);
    ball->transform()->setPosition({0, 3, 0});
    ball->GetComponent<Rigidbody>()->setVelocity({0, 0, 0});
    Frames(45);
    EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.05f);
    ASSERT_FALSE(ballJournal->events.empty());
    EXPECT_EQ(ballJournal->events[0], "enter floor");
    ASSERT_TRUE(Physics::Raycast({3, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), floor);
}

TEST_F(PhysicsTest, ABallDeactivatedInMidAirStaysPutHearsNothingAndComesBackAtRest) {
    Floor();
    GameObject* holder = GameObject::Create("holder");  // deactivated through its parent
    GameObject* ball = Ball("ball", {0, 5, 0});
    ball->transform()->SetParent(holder->transform());
    auto* journal = ball->AddComponent<Journal>();
    auto* rb = ball->GetComponent<Rigidbody>();
    Frames(10);
    float y = ball->transform()->position().y;
    EXPECT_LT(y, 5.0f);
    holder->SetActive(false);
    Frames(60);
    EXPECT_FLOAT_EQ(ball->transform()->position().y, y);
    EXPECT_TRUE(journal->events.empty());

    holder->SetActive(true);
    Frames(1);
    EXPECT_GT(rb->velocity().y, -0.5f) << "the fall starts again from rest";
    Frames(60);
    EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.05f);
    ASSERT_FALSE(journal->events.empty());
    EXPECT_EQ(journal->events[0], "enter floor");
}

TEST_F(PhysicsTest, DeactivatingAnObjectEndsItsContactsWithExitsOnTheOtherSide) {
    struct Case {
        const char* name;
        bool trigger;
        bool deactivateZone;  // else the ball
    };
    for (const Case& c : {Case{"trigger zone goes", true, true}, Case{"ball in a trigger goes", true, false},
                          Case{"floor goes", false, true}}) {
        SCOPED_TRACE(c.name);
        Engine::Instance().Reset();
        GameObject* zone = GameObject::Create("zone");
        auto* box = zone->AddComponent<BoxCollider>();
        box->setSize({4, 1, 4});
        box->setIsTrigger(c.trigger);
        zone->transform()->setPosition({0, 1, 0});
        auto* zoneJournal = zone->AddComponent<Journal>();
        GameObject* ball = Ball("ball", {0, c.trigger ? 1.0f : 2.0f, 0});
        ball->GetComponent<Rigidbody>()->setUseGravity(!c.trigger);
        auto* ballJournal = ball->AddComponent<Journal>();
        Frames(20);
        std::string enter = c.trigger ? "trigger-enter " : "enter ";
        std::string exit = c.trigger ? "trigger-exit " : "exit ";
        ASSERT_FALSE(ballJournal->events.empty());
        ASSERT_EQ(ballJournal->events[0], enter + "zone");

        GameObject* goes = c.deactivateZone ? zone : ball;
        Journal* stays = c.deactivateZone ? ballJournal : zoneJournal;
        Journal* gone = c.deactivateZone ? zoneJournal : ballJournal;
        size_t heardBefore = gone->events.size();
        goes->SetActive(false);
        Frames(3);
        EXPECT_EQ(stays->events.back(), exit + goes->name());
        EXPECT_EQ(gone->events.size(), heardBefore) << "an inactive object hears nothing";
    }
}

// A body built from several boxes on child objects falls as one, lands on its lowest
// part, and the events name the collider that was hit.
TEST_F(PhysicsTest, CollidersOnChildObjectsAreShapesOfTheAncestorsBody) {
    GameObject* floor = Floor();
    auto* floorJournal = floor->AddComponent<Journal>();
    // A table: a 2 x 0.2 x 2 top on the body's object, and one leg below its centre.
    GameObject* table = GameObject::Create("table");
    table->transform()->setPosition({0, 3, 0});
    table->AddComponent<BoxCollider>()->setSize({2, 0.2f, 2});
    GameObject* leg = GameObject::Create("leg");
    leg->transform()->SetParent(table->transform(), false);
    leg->transform()->setLocalPosition({0, -0.6f, 0});
    auto* legBox = leg->AddComponent<BoxCollider>();
    legBox->setSize({0.2f, 1, 0.2f});
    auto* legJournal = leg->AddComponent<Journal>();
    auto* tableJournal = table->AddComponent<Journal>();
    auto* rb = table->AddComponent<Rigidbody>();
    rb->setFreezeRotation(true);
    // A box carried above the top: not part of the table's body, as it has a body of its own.
    GameObject* cargo = GameObject::Create("cargo");
    cargo->transform()->SetParent(table->transform(), false);
    cargo->transform()->setLocalPosition({0.6f, 0.35f, 0});
    cargo->AddComponent<BoxCollider>()->setSize({0.4f, 0.4f, 0.4f});
    cargo->AddComponent<Rigidbody>()->setIsKinematic(true);

    Frames(60);
    // The leg's foot (1.1 below the table's origin) stands on the floor: the parts stayed together.
    EXPECT_NEAR(table->transform()->position().y, 1.1f, 0.05f);
    EXPECT_NEAR(leg->transform()->position().y, 0.5f, 0.05f);
    EXPECT_EQ(legBox->attachedRigidbody(), rb);
    EXPECT_EQ(table->GetComponent<BoxCollider>()->attachedRigidbody(), rb);
    EXPECT_EQ(cargo->GetComponent<BoxCollider>()->attachedRigidbody(), cargo->GetComponent<Rigidbody>());

    // The floor met the leg: its record names the leg's collider and the table's body.
    ASSERT_FALSE(floorJournal->events.empty());
    EXPECT_EQ(floorJournal->events[0], "enter leg");
    ASSERT_TRUE(floorJournal->firstEnter);
    EXPECT_EQ(floorJournal->firstEnter->collider.get(), legBox);
    EXPECT_EQ(floorJournal->firstEnter->rigidbody.get(), rb);
    EXPECT_NEAR(floorJournal->firstEnter->contacts.at(0).normal.y, -1, 1e-3);
    // The leg's object and the body's object both hear it, with the leg as this collider.
    ASSERT_FALSE(legJournal->events.empty());
    EXPECT_EQ(legJournal->events[0], "enter floor");
    ASSERT_TRUE(tableJournal->firstEnter);
    EXPECT_EQ(tableJournal->firstEnter->gameObject, floor);
    EXPECT_EQ(tableJournal->firstEnter->contacts.at(0).thisCollider.get(), legBox);

    // Rays hit the part they meet.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0.3f, -5}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider.get(), legBox);
    EXPECT_EQ(hit.rigidbody.get(), rb);

    // Moving a part moves its shape: with the leg drawn up to the table's centre the table sinks by 0.6.
    leg->transform()->setLocalPosition({0, 0, 0});
    Frames(40);
    EXPECT_NEAR(table->transform()->position().y, 0.5f, 0.05f);
}

// A trigger on a child of a body rides along with it: it meets what the body passes, and
// never the body's own shapes; adding and removing child colliders reshapes the body.
TEST_F(PhysicsTest, ATriggerOnABodysChildRidesAlongAndChildCollidersComeAndGo) {
    GameObject* floor = Floor();
    GameObject* post = GameObject::Create("post");  // a beam overhead, out of the cart's way
    post->AddComponent<BoxCollider>()->setSize({0.5f, 0.5f, 0.5f});
    post->transform()->setPosition({0, 3, 0});
    GameObject* cart = GameObject::Create("cart");
    cart->transform()->setPosition({-4, 0.5f, 0});
    cart->AddComponent<BoxCollider>();
    auto* rb = cart->AddComponent<Rigidbody>();
    rb->setFreezeRotation(true);
    GameObject* sensor = GameObject::Create("sensor");
    sensor->transform()->SetParent(cart->transform(), false);
    sensor->transform()->setLocalPosition({0, 2.4f, 0});
    auto* sphere = sensor->AddComponent<SphereCollider>();
    sphere->setIsTrigger(true);
    auto* journal = sensor->AddComponent<Journal>();
    Frames(10);
    EXPECT_EQ(sphere->attachedRigidbody(), rb);
    EXPECT_TRUE(journal->events.empty()) << "its own body is not met";

    // Under the beam (the sensor on its pole sweeps through it): enter, then exit.
    rb->setVelocity({4, 0, 0});
    rb->setUseGravity(false);
    cart->transform()->setPosition({-4, 0.6f, 0});  // clear of the floor: nothing slows it
    Frames(60);
    EXPECT_GT(cart->transform()->position().x, 2.0f);
    EXPECT_NE(std::find(journal->events.begin(), journal->events.end(), "trigger-enter post"), journal->events.end());
    EXPECT_EQ(journal->events.back(), "trigger-exit post");
    EXPECT_EQ(std::count(journal->events.begin(), journal->events.end(), "trigger-enter floor"), 0);

    // A solid child added later is part of the body: the cart, held up by it, rests higher.
    rb->setUseGravity(true);
    rb->setVelocity({0, 0, 0});
    GameObject* skid = GameObject::Create("skid");
    skid->transform()->SetParent(cart->transform(), false);
    skid->transform()->setLocalPosition({0, -1, 0});
    skid->AddComponent<BoxCollider>();
    Frames(45);
    EXPECT_NEAR(cart->transform()->position().y, 1.5f, 0.05f);
    Object::Destroy(skid);
    Frames(45);
    EXPECT_NEAR(cart->transform()->position().y, 0.5f, 0.05f);
    (void)floor;
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformAndDynamicBodyMovesItsTransform) {
    GameObject* pusher = GameObject::Create("pusher");
    pusher->AddComponent<BoxCollider>();
    auto* rb = pusher->AddComponent<Rigidbody>();
    rb->setIsKinematic(true);
    GameObject* ball = Ball("ball", {2, 0.5f, 0});
    ball->GetComponent<Rigidbody>()->setUseGravity(false);
    auto* journal = ball->AddComponent<Journal>();

    for (int i = 0; i < 30; ++i) {
        // Advances 0.1 m a frame. The box's front is 0.5 ahead of its centre and the ball's near
        // side is at x = 1.5, so they meet near i = 10; the last position is 0.1 * 29 = 2.9.
        pusher->transform()->setPosition({0.1f * float(i), 0.5f, 0});
        Frames(1);
    }
    // The ball was pushed along +x and hit by the kinematic box.
    EXPECT_GT(ball->transform()->position().x, 2.5f);
    ASSERT_FALSE(journal->events.empty());
    EXPECT_EQ(journal->events[0], "enter pusher");
    EXPECT_FLOAT_EQ(pusher->transform()->position().x, 2.9f);  // physics never moved it
}

TEST_F(PhysicsTest, LayersThatIgnoreEachOtherPassThroughAndRaycastHonoursTheMask) {
    Floor()->layer = 8;
    Physics::IgnoreLayerCollision(8, 9);
    GameObject* ghost = Ball("ghost", {0, 2, 0});
    ghost->layer = 9;
    GameObject* ball = Ball("ball", {3, 2, 0});
    Frames(40);
    EXPECT_LT(ghost->transform()->position().y, -1);
    EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.05f);

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({3, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), ball);
    EXPECT_NEAR(hit.distance, 9.0f, 0.06f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-3);
    // The mask holds one bit per layer, so 1 << 8 selects layer 8, whereas 8 itself would select
    // layer 3. The ball in between is skipped.
    ASSERT_TRUE(Physics::Raycast({3, 10, 0}, {0, -1, 0}, hit, 100, 1 << 8));  // the floor only
    EXPECT_EQ(hit.collider->gameObject()->name(), "floor");
    EXPECT_FALSE(Physics::Raycast({3, 10, 0}, {0, -1, 0}, hit, 5));           // too short
    EXPECT_FALSE(Physics::Raycast({3, 10, 0}, {0, 1, 0}, hit));               // nothing above
}

TEST_F(PhysicsTest, DestroyingAnObjectInItsEnterHandlerEndsItsEventsAndTheStepGoesOn) {
    Floor();
    GameObject* doomed = Ball("doomed", {0, 1, 0});
    Handle<GameObject> gone(doomed);  // taken now: the object itself is freed once destroyed
    auto* doomedJournal = doomed->AddComponent<Journal>();
    doomedJournal->destroySelfOnEnter = true;
    // Starts at the same height as the doomed ball, so both land together and a handler that
    // destroys or throws could disturb the other's events.
    GameObject* other = Ball("other", {3, 1, 0});
    auto* otherJournal = other->AddComponent<Journal>();
    otherJournal->throwOnEnter = true;  // a failing handler does not stop the others
    QuillTest::ConsoleCapture console;

    Frames(30);
    EXPECT_FALSE(gone);
    EXPECT_EQ(otherJournal->events[0], "enter floor");
    EXPECT_GT(otherJournal->events.size(), 1u);  // stays keep coming
    EXPECT_TRUE(console.Contains("handler failed"));
}

TEST_F(PhysicsTest, BadSizesMassesAndNaNsWarnAndNeverReachTheWorld) {
    Floor();
    QuillTest::ConsoleCapture console;
    GameObject* ball = Ball("ball", {0, 2, 0});
    auto* sphere = ball->GetComponent<SphereCollider>();
    auto* rb = ball->GetComponent<Rigidbody>();
    struct Case {
        const char* what;
        std::function<void()> apply;
        const char* warning;
    };
    std::vector<Case> cases = {
        {"zero radius", [&] { sphere->setRadius(0); }, "radius must be positive"},
        {"NaN radius", [&] { sphere->setRadius(NAN); }, "radius must be a finite number"},
        {"zero mass", [&] { rb->setMass(0); }, "mass must be a positive finite number"},
        {"negative mass", [&] { rb->setMass(-3); }, "mass must be a positive finite number"},
        {"NaN velocity", [&] { rb->setVelocity({NAN, 0, 0}); }, "velocity must be finite"},
        {"NaN force", [&] { rb->AddForce({0, INFINITY, 0}); }, "force must be finite"},
    };
    for (const Case& c : cases) {
        // Cleared each time so that an earlier warning cannot satisfy this case; zero and negative
        // mass expect the very same text.
        console.Clear();
        c.apply();
        EXPECT_TRUE(console.Contains(c.warning)) << c.what;
    }
    EXPECT_FLOAT_EQ(rb->mass(), 1);
    sphere->setRadius(0.5f);
    // From here the bad values come in through the transform, past the setters just tested, so
    // they have to be caught while the frames run.
    ball->transform()->setPosition({NAN, 2, 0});
    Frames(2);
    EXPECT_TRUE(console.Contains("is not finite"));
    ball->transform()->setPosition({0, 2, 0});
    ball->transform()->setLocalScale({0, 0, 0});  // a collapsed object still has a (tiny) finite volume
    Frames(2);
    ball->transform()->setLocalScale({1, NAN, 1});
    Frames(2);
    ball->transform()->setLocalScale({1, 1, 1});
    // With position and scale valid again the ball must fall from y = 2 and come to rest, which
    // shows that its body still works after the bad values.
    Frames(40);
    Vector3 p = ball->transform()->position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR(p.y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, CharacterControllerSlidesAlongTheFloorAndStopsAtAWallWithHits) {
    Floor();
    GameObject* wall = GameObject::Create("wall");
    wall->AddComponent<BoxCollider>()->setSize({1, 4, 10});
    wall->transform()->setPosition({3, 2, 0});
    GameObject* hero = GameObject::Create("hero");
    // The controller is 2 high by default, so at 1.05 its foot is 0.05 above the floor and it
    // stands at 1.0.
    hero->transform()->setPosition({0, 1.05f, 0});
    auto* cc = hero->AddComponent<CharacterController>();
    auto* journal = hero->AddComponent<Journal>();
    Frames(1);

    int flags = cc->Move({0, -0.5f, 0});
    EXPECT_EQ(flags, CollisionFlagsBelow);
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_NEAR(hero->transform()->position().y, 1.0f, 0.03f);
    ASSERT_TRUE(journal->lastHit);
    EXPECT_EQ(journal->lastHit->gameObject->name(), "floor");
    EXPECT_NEAR(journal->lastHit->normal.y, 1, 1e-3);
    // This is the length asked for, 0.5, and not the 0.05 or so travelled before the floor.
    EXPECT_NEAR(journal->lastHit->moveLength, 0.5f, 1e-5);
    EXPECT_NEAR(journal->lastHit->moveDirection.y, -1, 1e-5);

    // Diagonally down into the wall: stops at its face (x = 2.5 - radius), grounded too.
    flags = cc->Move({4, -0.1f, 1});
    // Tested as a bit because the same move may also touch the floor and set the flag for below.
    EXPECT_TRUE(flags & CollisionFlagsSides);
    EXPECT_NEAR(hero->transform()->position().x, 2.0f, 0.03f);
    EXPECT_GT(hero->transform()->position().z, 0.9f);  // slid along the wall
    EXPECT_EQ(journal->lastHit->gameObject->name(), "wall");
}

}  // namespace
