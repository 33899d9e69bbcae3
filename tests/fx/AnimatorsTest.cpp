#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/MeshRenderer.h"
#include "fx/FloatAni.h"
#include "fx/RollControl.h"
#include "fx/Rotate.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;
using Quillbase::FloatAni;
using Quillbase::RollControl;

namespace {

class AnimatorsTest : public QuillTest::EngineFixture {};

TEST_F(AnimatorsTest, FloatAniRisesAndFallsAroundOneAboveItsPlaceWithThePhaseOfTheSceneTime) {
    GameObject* prop = GameObject::Create("prop");
    prop->transform()->setPosition({2, 3, 4});
    auto* floater = prop->AddComponent<FloatAni>();
    // 40 frames are about 1.33 s, so the sine of 2t passes its peak near 0.79 s and both the rise
    // and the start of the fall are checked.
    for (int frame = 1; frame <= 40; ++frame) {
        Frames(1);
        float t = Time::timeSinceLevelLoad();
        Vector3 p = prop->transform()->position();
        EXPECT_NEAR(p.y, 3 + 1 + std::sin(2 * t), 1e-4) << "frame " << frame;
        EXPECT_FLOAT_EQ(p.x, 2);
        EXPECT_FLOAT_EQ(p.z, 4);
    }
    // Hidden: it stops; shown again: it resumes at the phase of the time now, not where it stopped.
    floater->OnBecameInvisible();
    Vector3 stopped = prop->transform()->position();
    // The scene time runs on by about 0.67 s while the prop is held, which moves the phase by some
    // 1.33 radians. Resuming from the old phase would therefore miss the height expected below.
    Frames(20);
    EXPECT_EQ(prop->transform()->position(), stopped);
    floater->OnBecameVisible();
    Frames(1);
    EXPECT_NEAR(prop->transform()->position().y, 4 + std::sin(2 * Time::timeSinceLevelLoad()), 1e-4);
}

TEST_F(AnimatorsTest, RotateTurnsHalfATurnPerSecondAboutItsOwnZAxis) {
    GameObject* prop = GameObject::Create("prop");
    prop->transform()->setLocalEulerAngles({90, 0, 0});  // its own z now points down the world y
    auto* spinner = prop->AddComponent<Quillbase::Rotate>();
    // Taken out of the measurement, so that the 30 frames after it make exactly one second.
    Frames(1);  // starts; one frame of turning
    Quaternion before = prop->transform()->rotation();
    Frames(30);  // one second
    // The inverse of the earlier rotation removes the 90 degree tilt and leaves just the turn made
    // since, in the prop's own axes.
    Quaternion turned = before.Inverse() * prop->transform()->rotation();  // in its own frame
    Vector3 axisX = turned * Vector3{1, 0, 0};
    EXPECT_NEAR(axisX.x, -1, 1e-3);  // half a turn
    // The x axis alone does not settle it, as half a turn about y would also send it to -1. Only a
    // turn about z leaves the z axis where it was.
    Vector3 axisZ = turned * Vector3{0, 0, 1};
    EXPECT_NEAR(axisZ.z, 1, 1e-3);  // about its own z
    spinner->OnBecameInvisible();
    Quaternion held = prop->transform()->rotation();
    Frames(5);
    EXPECT_FLOAT_EQ(prop->transform()->rotation().w, held.w);
}

TEST_F(AnimatorsTest, RollControlShuttlesOnItsTrackAndTurnsAtTheEnds) {
    struct Case {
        int direction;
        bool alongX;
    };
    // Direction 0 runs along x, 1 and 2 along z. The coordinate across the track must stay 0
    // throughout.
    for (Case c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        Engine::Instance().Reset();
        // Set again after the reset, since the limits below count on steps of 1/30 s.
        Engine::Instance().UseVirtualClock(1.0 / 30.0);
        GameObject* platform = GameObject::Create("platform");
        auto* roll = platform->AddComponent<RollControl>();
        roll->direction = c.direction;
        // A quarter of the 10-unit track lies behind the starting place at 0 and three quarters
        // ahead, hence -2.5 and 7.5. It is set before the first frame, which the track ends are
        // read after.
        roll->bornPercent = 0.25f;
        Frames(1);
        float start = c.alongX ? roll->trackStart().x : roll->trackStart().z;
        float end = c.alongX ? roll->trackEnd().x : roll->trackEnd().z;
        EXPECT_FLOAT_EQ(start, -2.5f) << c.direction;
        EXPECT_FLOAT_EQ(end, 7.5f) << c.direction;
        float low = 0, high = 0, previous = 0;
        bool firstMoveForward = false;
        for (int frame = 0; frame < 300; ++frame) {
            Vector3 p = platform->transform()->position();
            float q = c.alongX ? p.x : p.z;
            EXPECT_FLOAT_EQ(c.alongX ? p.z : p.x, 0) << "stays on its axis";
            // In frame 1 previous holds the position from frame 0, so this compares the first
            // recorded step: it must go towards the end of the track.
            if (frame == 1) firstMoveForward = q > previous;
            // One frame moves the platform 0.1 units, 300 frames 30: 7.5 to the far end, 10 back,
            // 10 forth and 2.5 back again. Both ends are reached, so low and high are real turning
            // points.
            low = std::min(low, q), high = std::max(high, q), previous = q;
            Frames(1);
        }
        EXPECT_TRUE(firstMoveForward) << c.direction;
        // 3 units per second for 10 s covers the 10-unit track three times; an end is overshot by one frame at most.
        EXPECT_NEAR(low, -2.5f, 0.1f + 1e-3) << c.direction;
        EXPECT_NEAR(high, 7.5f, 0.1f + 1e-3) << c.direction;
    }
}

// Only speed is read every frame: direction, bornPercent and distance changed after the
// start leave the track as it was set up.
TEST_F(AnimatorsTest, RollControlKeepsTheTrackOfItsStartWhenItsFieldsChangeLater) {
    Engine::Instance().UseVirtualClock(1.0 / 30.0);
    GameObject* platform = GameObject::Create("platform");
    auto* roll = platform->AddComponent<RollControl>();
    Frames(1);  // started: x from 0 to 10
    roll->direction = 1;
    roll->bornPercent = 0.9f;
    roll->distance = 100;
    float low = 0, high = 0;
    for (int frame = 0; frame < 300; ++frame) {
        Frames(1);
        Vector3 p = platform->transform()->position();
        EXPECT_FLOAT_EQ(p.z, 0) << "frame " << frame;
        low = std::min(low, p.x), high = std::max(high, p.x);
    }
    EXPECT_NEAR(low, 0, 0.1f + 1e-3);
    EXPECT_NEAR(high, 10, 0.1f + 1e-3);
    EXPECT_FLOAT_EQ(roll->trackEnd().x, 10);

    // speed is read every frame: 0 holds it where it is.
    roll->speed = 0;
    Vector3 held = platform->transform()->position();
    Frames(5);
    EXPECT_EQ(platform->transform()->position(), held);
}

}  // namespace

namespace {

class AnimatorsVisibilityTest : public QuillTest::EngineFixture {};

// The renderer's own visibility events switch the animators off and on.
TEST_F(AnimatorsVisibilityTest, FloatAniAndRotateStopWhenNoCameraSeesThemAndGoOnWhenOneDoes) {
    // Without rendering no visibility events arrive, so the test would have nothing to observe.
    if (!GraphicsDevice::Instance().available()) GTEST_SKIP() << "rendering is off here";
    GameObject* eye = GameObject::Create("camera");
    eye->tag = "MainCamera";
    // Ten units back along z with no rotation, the camera has the cube at the origin in view.
    eye->transform()->setPosition({0, 1, -10});
    eye->AddComponent<Camera>();
    GameObject* prop = MeshRenderer::CreatePrimitive(PrimitiveType::Cube);
    auto* floater = prop->AddComponent<FloatAni>();
    auto* spinner = prop->AddComponent<Quillbase::Rotate>();
    Frames(3);
    EXPECT_TRUE(floater->enabled() && spinner->enabled());

    eye->transform()->setLocalEulerAngles({0, 180, 0});  // looks away
    Frames(2);
    EXPECT_FALSE(floater->enabled());
    EXPECT_FALSE(spinner->enabled());
    // Read after both animators are off, so any movement in the next five frames is an error.
    Vector3 held = prop->transform()->position();
    Frames(5);
    EXPECT_EQ(prop->transform()->position(), held);

    eye->transform()->setLocalEulerAngles({0, 0, 0});
    Frames(2);
    EXPECT_TRUE(floater->enabled() && spinner->enabled());
    // The cube was created at height 0, so the middle of its motion is 1, and the phase again
    // follows the scene time, not the time spent visible.
    EXPECT_NEAR(prop->transform()->position().y, 1 + std::sin(2 * Time::timeSinceLevelLoad()), 1e-4);
}

}  // namespace
