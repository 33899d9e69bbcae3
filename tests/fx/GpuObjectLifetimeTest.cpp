// GPU objects go with their owner: made and dropped for many frames, the device's live GL
// object counts come back to where they started and resident memory stays flat.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "fx/CreateReflection.h"
#include "fx/ScreenShot.h"
#include "fx/FxFixture.h"

using namespace VellumEngine;
using Quillbase::CreateReflection;
using Quillbase::ScreenShot;

namespace {
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

struct Counts {
    long kinds[int(GlObjectKind::Count)];
    static Counts Now() {
        Counts c{};
        for (int k = 0; k < int(GlObjectKind::Count); ++k) c.kinds[k] = GraphicsDevice::Instance().liveObjects(GlObjectKind(k));
        return c;
    }
    bool operator==(const Counts& o) const { return std::equal(std::begin(kinds), std::end(kinds), std::begin(o.kinds)); }
};
std::ostream& operator<<(std::ostream& out, const Counts& c) {
    const char* names[] = {"textures", "framebuffers", "renderbuffers", "buffers", "vertex arrays", "programs"};
    for (int k = 0; k < int(GlObjectKind::Count); ++k) out << names[k] << " " << c.kinds[k] << (k + 1 < int(GlObjectKind::Count) ? ", " : "");
    return out;
}

class GpuObjectLifetimeTest : public QuillTest::ScreenShotFixture {
protected:
    Camera* MainCamera() {
        GameObject* go = GameObject::Create("Main Camera");
        go->tag = "MainCamera";
        go->transform()->setPosition({0, 3, -6});
        return go->AddComponent<Camera>();
    }
};
}  // namespace

TEST_F(GpuObjectLifetimeTest, MadeAndDroppedEveryFrameTheCountsComeBackAndMemoryStaysFlat) {
    Screen::SetResolution(320, 180);
    Camera* camera = MainCamera();
    GameObject* water = MeshRenderer::CreatePrimitive(PrimitiveType::Plane);
    water->setName("Water");
    struct Case {
        const char* name;
        int frames;
        std::function<void(int)> frame;
    };
    const Case cases[] = {
        {"a depth render texture dropped without Release", 1000,
         [](int) {
             auto t = std::make_shared<RenderTexture>(320, 180, 24);
             ASSERT_TRUE(t->Create());
         }},
        {"CaptureCamera, then Destroy", 1000,
         [camera](int) {
             auto picture = ScreenShot::CaptureCamera(camera);
             ASSERT_NE(picture, nullptr);
             picture->NativeTexture();  // uploaded, as a script showing it would
             Object::Destroy(picture.get());
         }},
        {"the blurred screenshot, then Destroy", 1000,
         [camera](int) {
             auto picture = ScreenShot::GenerateBlurBlendColorScreenShot(camera, Color{0, 0, 0, 0.5f}, 3.0f);
             ASSERT_NE(picture, nullptr);
             Object::Destroy(picture.get());
         }},
        {"40 rounds of a reflection camera that goes", 40 * 3,
         [water](int i) {
             if (i % 3 == 0) water->AddComponent<CreateReflection>();
             if (i % 3 == 2) {
                 Object::Destroy(water->GetComponent<CreateReflection>());
                 Object::Destroy(GameObject::Find("renderCam"));
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 20; ++i) {  // the first rounds settle the driver's and the pool's own memory
            c.frame(i);
            Frames(1);
        }
        Counts before = Counts::Now();
        [[maybe_unused]] long residentBefore = ResidentKiB();
        for (int i = 20; i < c.frames + 20; ++i) {
            c.frame(i);
            Frames(1);
        }
        Frames(3);
        EXPECT_EQ(Counts::Now(), before);
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's quarantine keeps freed memory resident
        EXPECT_LT(ResidentKiB() - residentBefore, 16 * 1024) << "KiB resident after " << c.frames << " frames";
#endif
    }
}
