#include "fx/FxFixture.h"

#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "fx/ScreenShot.h"

using namespace VellumEngine;

namespace QuillTest {

void FxFixture::SetUp() {
    RenderFixture::SetUp();
    if (IsSkipped()) return;
    Shader::SetSearchFolders({dir_.str(), std::string(QB_SOURCE_DIR) + "/content/ShippedContent"});
}

void FxFixture::Record() {
    Graphics::SetBlitObserver([this](const Graphics::BlitRecord& r) {
        // A null destination means the screen, so it is replaced by the screen's texture to give
        // real sizes.
        RenderTexture* d = r.destination ? r.destination : &GraphicsDevice::Instance().screen();
        Step s{r.source ? r.source->width() : 0, r.source ? r.source->height() : 0, d->width(), d->height(), d->depth(), "", {}, {},
               d == &GraphicsDevice::Instance().screen()};
        if (r.material) {
            s.shader = r.material->shader() ? r.material->shader()->name() : "?";
            // Values are copied at blit time, since an effect may reuse one material with a new
            // offset for its next step.
            s.offset = r.material->GetVector("_Offset");
            s.offsets = r.material->GetVector("_offsets");
        }
        steps.push_back(s);
    });
}

Camera* FxFixture::EdgeScene(int screenWidth, int screenHeight) {
    Screen::SetResolution(screenWidth, screenHeight);
    GameObject* go = GameObject::Create("Camera");
    go->transform()->setPosition({0, 0, -10});
    auto* camera = go->AddComponent<Camera>();
    camera->orthographic = true;
    // For 180 rows this is 0.9, half of the 1.8 units that 180 pixels cover.
    camera->orthographicSize = screenHeight / 200.0f;  // one unit is 100 pixels
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = Color{0, 0, 0, 1};
    auto white = std::make_shared<Texture2D>(4, 4);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) white->SetPixel(x, y, Color{1, 1, 1, 1});
    GameObject* left = GameObject::Create("White");
    // The sprite is 0.04 units wide. At 320 columns the scale is 40, giving 1.6 units, or 160
    // pixels: half the screen.
    left->transform()->setLocalScale({screenWidth / 8.0f, screenHeight / 4.0f, 1});
    auto* r = left->AddComponent<SpriteRenderer>();
    r->sprite = Sprite::Create(white, Rect{0, 0, 4, 4}, Vector2{1, 0.5f});  // its right edge on the centre line
    return camera;
}

Shader* FxFixture::Shipped(const char* name) {
    Shader* s = Shader::Find(name);
    EXPECT_TRUE(s && s->isSupported()) << name;
    return s;
}

void ScreenShotFixture::SetUp() {
    FxFixture::SetUp();
    if (IsSkipped()) return;
    Quillbase::ScreenShot::setup(Shipped("Fx/BlendColor"), Shipped("Fx/DiagonalBlur"), Shipped("Fx/SampleCopy"));
}

void ScreenShotFixture::TearDown() {
    Quillbase::ScreenShot::setup(nullptr, nullptr, nullptr);
    FxFixture::TearDown();
}

}  // namespace QuillTest
