/*
 * Checks a planar water reflection: a second camera is placed below the surface by mirroring a
 * scene camera's height and pitch, and its texture reaches the water's material. The fixture
 * builds a tagged main camera and a plane at a chosen height, and the tests attach
 * CreateReflection to that plane, run frames and read the mirror's state. Frames must run before
 * anything is read, since the mirror camera is made and moved during them. The cases also cover
 * sharing one mirror between surfaces, having no main camera yet, and following another camera.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "fx/CreateReflection.h"
#include "support/ConsoleCapture.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;
using Quillbase::CreateReflection;

namespace {

class CreateReflectionTest : public QuillTest::EngineFixture {
protected:
    // The tag is what makes this the main camera for the component. Field of view and background
    // get distinctive values, so that finding them on the mirror shows they were copied.
    Camera* MainCamera(Vector3 at, Vector3 euler) {
        GameObject* go = GameObject::Create("Main Camera");
        go->tag = "MainCamera";
        go->transform()->setPosition(at);
        go->transform()->setLocalEulerAngles(euler);
        auto* camera = go->AddComponent<Camera>();
        camera->fieldOfView = 50;
        camera->backgroundColor = {0.1f, 0.2f, 0.3f, 1};
        return camera;
    }
    GameObject* Water(float height) {
        GameObject* water = MeshRenderer::CreatePrimitive(PrimitiveType::Plane);
        water->setName("Water");
        water->transform()->setPosition({0, height, 0});
        return water;
    }
    // Brings an angle read back in the range 0 to 360 into -180 to 180, so that an upward pitch
    // read as 330 compares as -30.
    static float Pitch(const Transform* t) {
        float x = t->localEulerAngles().x;
        return x > 180 ? x - 360 : x;
    }
};

TEST_F(CreateReflectionTest, MirrorsTheMainCameraBelowTheSurfaceWithItsPitchFlipped) {
    Camera* main = MainCamera({2, 5, -4}, {30, 20, 0});  // pitched down 30 degrees
    GameObject* water = Water(1);
    auto* reflection = water->AddComponent<CreateReflection>();
    // Set before the first frame, so the value is there when the mirror camera is set up. The mask
    // selects layer 4 alone.
    reflection->rCameraMask = 1 << 4;
    Frames(2);

    Camera* mirror = reflection->reflectionCamera();
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->gameObject()->name(), "renderCam");
    Vector3 p = mirror->transform()->position();
    EXPECT_NEAR(p.x, 2, 1e-4);
    EXPECT_NEAR(p.y, -3, 1e-4);  // 1 - (5 - 1)
    EXPECT_NEAR(p.z, -4, 1e-4);
    EXPECT_NEAR(Pitch(mirror->transform()), -30, 1e-3);  // pitched up
    EXPECT_NEAR(mirror->transform()->localEulerAngles().y, 20, 1e-3);
    // Set up from the main camera, drawing first into a screen-sized texture.
    EXPECT_FLOAT_EQ(mirror->depth, -2);
    EXPECT_FLOAT_EQ(mirror->fieldOfView, 50);
    EXPECT_EQ(mirror->backgroundColor, main->backgroundColor);
    EXPECT_EQ(mirror->clearFlags, CameraClearFlags::Skybox);
    EXPECT_FALSE(mirror->allowHDR || mirror->allowMSAA || mirror->useOcclusionCulling);
    EXPECT_EQ(mirror->cullingMask, 1 << 4);
    ASSERT_NE(mirror->targetTexture(), nullptr);
    EXPECT_EQ(mirror->targetTexture(), reflection->reflectionTexture());
    EXPECT_EQ(mirror->targetTexture()->width(), Screen::width());
    EXPECT_EQ(mirror->targetTexture()->height(), Screen::height());
    EXPECT_EQ(mirror->targetTexture()->depth(), 24);
    EXPECT_EQ(water->GetComponent<MeshRenderer>()->sharedMaterial->GetTexture("_WaterReflect").get(), mirror->targetTexture());
    // The mirror sits beside the main camera in the hierarchy and not under it, so its position is
    // not carried along by the main camera's transform.
    EXPECT_EQ(mirror->transform()->parent(), main->transform()->parent());

    // The camera moves: the mirror follows in the next frame.
    main->transform()->setPosition({0, 9, 0});
    Frames(1);
    // Mirrored about the surface at height 1: 1 - (9 - 1) = -7.
    EXPECT_NEAR(mirror->transform()->position().y, -7, 1e-4);
}

TEST_F(CreateReflectionTest, ReusesAnExistingRenderCamObjectAndItsCameraForASecondSurface) {
    MainCamera({0, 5, 0}, {0, 0, 0});
    // The object is found by its name. Because it has no camera yet, the first surface has to add
    // one and the second has to find that one.
    GameObject* existing = GameObject::Create("renderCam");  // without a camera
    auto* first = Water(1)->AddComponent<CreateReflection>();
    auto* second = Water(1)->AddComponent<CreateReflection>();
    Frames(1);
    ASSERT_NE(first->reflectionCamera(), nullptr);
    EXPECT_EQ(first->reflectionCamera()->gameObject(), existing);
    EXPECT_EQ(second->reflectionCamera(), first->reflectionCamera());
    int cameras = 0;
    // The comparison counts as 1 for a Camera and 0 for other components. A total of 1 shows that
    // the second surface added no camera of its own.
    for (const auto& c : existing->components()) cameras += dynamic_cast<Camera*>(c.get()) != nullptr;
    EXPECT_EQ(cameras, 1);
}

TEST_F(CreateReflectionTest, WarnsEveryFrameWithoutAMainCameraUntilOneComes) {
    QuillTest::ConsoleCapture console;
    auto* reflection = Water(0)->AddComponent<CreateReflection>();
    Frames(3);
    EXPECT_EQ(reflection->reflectionCamera(), nullptr);
    EXPECT_EQ(console.Count("Please specify a camera tag for MainCamera"), 4);  // at Start, then in every frame's step
    for (const auto& m : console.messages()) {
        if (m.text == "Please specify a camera tag for MainCamera") {
            EXPECT_EQ(m.type, LogType::Warning);
        }
    }
    // The camera arrives after Start has already run without one, so the per-frame step must be
    // able to do the setup late. With the surface at 0, a height of 4 mirrors to -4.
    MainCamera({0, 4, 0}, {10, 0, 0});
    Frames(2);
    ASSERT_NE(reflection->reflectionCamera(), nullptr);
    EXPECT_NEAR(reflection->reflectionCamera()->transform()->position().y, -4, 1e-4);
    EXPECT_EQ(console.Count("Please specify a camera tag for MainCamera"), 4);  // no more once it has one
}

TEST_F(CreateReflectionTest, MirrorsTheGivenSceneCameraInsteadOfTheMainOne) {
    Camera* main = MainCamera({0, 5, 0}, {0, 0, 0});
    GameObject* other = GameObject::Create("Other Camera");
    other->transform()->setPosition({3, 7, 0});
    auto* otherCamera = other->AddComponent<Camera>();
    // Differs from the main camera's 50, so the last check can tell whose field of view was taken.
    otherCamera->fieldOfView = 80;
    auto* reflection = Water(2)->AddComponent<CreateReflection>();
    // Position follows this camera while the lens settings still come from the main one, which is
    // why both cameras must exist here.
    reflection->sceneCamera = otherCamera;
    Frames(2);
    Camera* mirror = reflection->reflectionCamera();
    ASSERT_NE(mirror, nullptr);
    EXPECT_NEAR(mirror->transform()->position().x, 3, 1e-4);
    EXPECT_NEAR(mirror->transform()->position().y, -3, 1e-4);  // 2 - (7 - 2)
    EXPECT_FLOAT_EQ(mirror->fieldOfView, main->fieldOfView);   // always the main camera's
}

}  // namespace
