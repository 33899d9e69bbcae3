// Cameras drawing sprites and meshes into the screen and into textures, by depth, with
// culling masks, viewports and the image hook chain, on the real renderer.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TemporaryTexturePool.h"
#include "engine/render/Texture2D.h"
#include "support/ConsoleCapture.h"
#include "support/RenderFixture.h"

using namespace VellumEngine;
using QuillTest::ColorNear;

namespace {
const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kYellow{1, 1, 0, 1}, kBack{0.1f, 0.2f, 0.3f, 1};

class CameraRenderTest : public QuillTest::RenderFixture {
protected:
    // An orthographic camera over the origin: one world unit is 100 screen pixels.
    Camera* MakeCamera(const char* name = "Camera", float depth = 0) {
        GameObject* go = GameObject::Create(name);
        go->transform()->setPosition({0, 0, -10});
        auto* c = go->AddComponent<Camera>();
        c->orthographic = true;
        c->orthographicSize = 0.45f;
        c->clearFlags = CameraClearFlags::SolidColor;
        c->backgroundColor = kBack;
        c->depth = depth;
        return c;
    }
    // A 20 x 20 pixel sprite of one colour, centred on (x, y).
    SpriteRenderer* MakeSprite(const Color& color, float x, float y, int order = 0, int layer = 0) {
        auto texture = std::make_shared<Texture2D>(20, 20);
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) texture->SetPixel(i, j, color);
        GameObject* go = GameObject::Create("Sprite");
        go->layer = layer;
        go->transform()->setPosition({x, y, 0});
        auto* r = go->AddComponent<SpriteRenderer>();
        r->sprite = Sprite::Create(texture, Rect{0, 0, 20, 20}, Vector2{0.5f, 0.5f});
        r->sortingOrder = order;
        return r;
    }
    MeshRenderer* MakeQuad(const Color& color, const Vector3& at, float size) {
        GameObject* go = MeshRenderer::CreatePrimitive(PrimitiveType::Quad);
        go->transform()->setPosition(at);
        go->transform()->setLocalScale({size, size, size});
        auto* r = go->GetComponent<MeshRenderer>();
        r->sharedMaterial = std::make_shared<Material>(Shader::Find("Unlit/Color"));
        r->sharedMaterial->setColor(color);
        return r;
    }
};

// Inverts the camera's image through a material.
class InvertHook : public Behaviour {
public:
    std::shared_ptr<Material> material;
    bool HasImageHook() const override { return true; }
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
        sourceSize = {float(source->width()), float(source->height())};
        Graphics::Blit(source, destination, material.get());
    }
    Vector2 sourceSize;
};

// Copies, and remembers what it was handed.
class RecordHook : public Behaviour {
public:
    bool HasImageHook() const override { return true; }
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
        seen = QuillTest::RenderFixture::PixelOf(source, 30, 45);
        Graphics::Blit(source, destination);
        if (fail) throw std::runtime_error("hook failure");
    }
    Color seen;
    bool fail = false;
};

class VisibilityListener : public Behaviour {
public:
    std::vector<std::string> heard;
    void OnBecameVisible() override { heard.push_back("visible"); }
    void OnBecameInvisible() override { heard.push_back("invisible"); }
};
}  // namespace

TEST_F(CameraRenderTest, ACameraOverColouredSpritesAndAQuadGivesKnownPixels) {
    Camera* camera = MakeCamera();
    camera->cullingMask = ~(1 << 8);
    MakeSprite(kRed, -0.5f, 0);
    MakeSprite(kGreen, 0, 0);
    MakeSprite(kBlue, 0.1f, 0.1f, 1);         // drawn over the green one by its sorting order
    MakeSprite(kYellow, -0.5f, 0.3f, 0, 8);  // a layer the camera leaves out
    MakeQuad(kYellow, {0.55f, -0.2f, 0}, 0.2f);
    Frames(1);

    struct Probe {
        int x, y;
        Color expected;
    };
    for (const Probe& p : {Probe{30, 45, kRed}, Probe{75, 40, kGreen}, Probe{85, 50, kBlue}, Probe{95, 60, kBlue},
                           Probe{135, 25, kYellow}, Probe{30, 75, kBack}, Probe{5, 85, kBack}, Probe{41, 45, kBack}})
        EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, p.x, p.y), p.expected) << "at " << p.x << ", " << p.y;
    EXPECT_TRUE(MatchesGolden(*Read(nullptr), "camera_sprites_and_quad"));
}

TEST_F(CameraRenderTest, CamerasRenderByDepthIntoTheirViewportsAndTargets) {
    Camera* over = MakeCamera("Over", 5);  // made first, drawn last
    over->clearFlags = CameraClearFlags::Depth;
    over->cullingMask = 1 << 8;
    over->rect = Rect{0, 0, 0.5f, 1};
    Camera* under = MakeCamera("Under", 0);
    under->cullingMask = 1 << 0;
    auto target = std::make_shared<RenderTexture>(40, 30, 16);
    Camera* offscreen = MakeCamera("Offscreen", -3);
    offscreen->setTargetTexture(target.get());
    offscreen->backgroundColor = kYellow;
    offscreen->cullingMask = 1 << 8;

    // "Over" looks at the same world through the screen's left half: its pixel 30 shows
    // world x -0.1, where "Under" shows -0.5.
    MakeSprite(kRed, -0.5f, 0, 0, 0);
    MakeSprite(kGreen, -0.1f, 0, 0, 8);
    MakeSprite(kBlue, 0.5f, 0, 0, 8);  // past the "Over" viewport's right edge
    Frames(1);

    EXPECT_EQ(over->pixelRect(), (Rect{0, 0, 80, 90}));
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 30, 45), kGreen);  // the deeper camera drew last
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 100, 45), kBack);  // cut at the viewport
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 79, 10), kBack);   // "Over" cleared depth only
    // The target camera kept the screen out of it: its own 40 x 30 picture.
    EXPECT_EQ(offscreen->pixelWidth(), 40);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(target.get(), 1, 1), kYellow);
    EXPECT_EQ(Camera::allCameras().front(), offscreen);
}

TEST_F(CameraRenderTest, APerspectiveCameraDrawsTheNearerOfTwoCubes) {
    Camera* camera = MakeCamera();
    camera->orthographic = false;
    camera->fieldOfView = 60;
    GameObject* far = MeshRenderer::CreatePrimitive(PrimitiveType::Cube);
    far->transform()->setPosition({0, 0, 4});
    far->transform()->setLocalScale({4, 4, 4});
    far->GetComponent<MeshRenderer>()->sharedMaterial = std::make_shared<Material>(Shader::Find("Unlit/Color"));
    far->GetComponent<MeshRenderer>()->sharedMaterial->setColor(kGreen);
    MakeQuad(kRed, {0, 0, -5}, 0.5f)->gameObject()->transform()->setPosition({0, 0, -5});
    // Drawn in the opposite order on purpose: the nearer quad is made last but the far
    // cube must not cover it; a sprite behind the cube stays hidden behind it.
    MakeSprite(kBlue, 0, 0)->transform()->setPosition({0, 0, 8});
    Renderer::all().back()->transform()->setLocalScale({40, 40, 1});  // wider than the cube
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 80, 45), kRed);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 88, 45), kGreen);  // the cube shows beside the quad
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 65, 45), kBlue);   // the sprite beside the cube
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 2, 2), kBack);
    Vector3 p = camera->WorldToScreenPoint({0, 0, 4});
    EXPECT_NEAR(p.x, 80, 0.01);
    EXPECT_NEAR(p.z, 14, 0.01);
    Vector3 back = camera->ScreenToWorldPoint({120, 45, 14});
    EXPECT_NEAR(camera->WorldToScreenPoint(back).x, 120, 0.01);
    EXPECT_NEAR(back.z, 4, 0.01);
}

TEST_F(CameraRenderTest, PrimitivesShowTheirOutsideToAShaderThatCullsBackFaces) {
    auto culling = MakeShader(
        "#cull back\n#vertex\n#version 300 es\nin vec3 qb_Position;\nin vec3 qb_Normal;\nuniform mat4 qb_MatrixMVP;\n"
        "uniform mat4 qb_MatrixM;\nout vec3 n;\n"
        "void main() { n = mat3(qb_MatrixM) * qb_Normal; gl_Position = qb_MatrixMVP * vec4(qb_Position, 1.0); }\n"
        "#fragment\n#version 300 es\nprecision mediump float;\nin vec3 n;\nout vec4 o;\n"
        "void main() { o = vec4(n * 0.5 + 0.5, 1.0); }\n");
    struct Case {
        PrimitiveType type;
        Vector3 eye, euler;
        Color facing;  // the normal of the face the camera sees, as a colour
        bool round = false;  // a curved surface: the pixel's centre sees a normal a little off the axis
    };
    for (const Case& c : {Case{PrimitiveType::Quad, {0, 0, -5}, {0, 0, 0}, {0.5f, 0.5f, 0, 1}},
                          Case{PrimitiveType::Plane, {0, 5, 0}, {90, 0, 0}, {0.5f, 1, 0.5f, 1}},
                          Case{PrimitiveType::Cube, {0, 0, -5}, {0, 0, 0}, {0.5f, 0.5f, 0, 1}},
                          Case{PrimitiveType::Cube, {5, 0, 0}, {0, -90, 0}, {1, 0.5f, 0.5f, 1}},
                          Case{PrimitiveType::Cube, {0, -5, 0}, {-90, 0, 0}, {0.5f, 0, 0.5f, 1}},
                          Case{PrimitiveType::Sphere, {0, 0, -5}, {0, 0, 0}, {0.5f, 0.5f, 0, 1}, true},
                          Case{PrimitiveType::Sphere, {5, 0, 0}, {0, -90, 0}, {1, 0.5f, 0.5f, 1}, true},
                          Case{PrimitiveType::Sphere, {0, 5, 0}, {90, 0, 0}, {0.5f, 1, 0.5f, 1}, true},
                          Case{PrimitiveType::Capsule, {0, 0, -5}, {0, 0, 0}, {0.5f, 0.5f, 0, 1}, true},
                          Case{PrimitiveType::Capsule, {0, -5, 0}, {-90, 0, 0}, {0.5f, 0, 0.5f, 1}, true},
                          Case{PrimitiveType::Cylinder, {0, 0, -5}, {0, 0, 0}, {0.5f, 0.5f, 0, 1}, true},
                          Case{PrimitiveType::Cylinder, {0, 5, 0}, {90, 0, 0}, {0.5f, 1, 0.5f, 1}},
                          Case{PrimitiveType::Cylinder, {0, -5, 0}, {-90, 0, 0}, {0.5f, 0, 0.5f, 1}}}) {
        SCOPED_TRACE(int(c.type));
        Camera* camera = MakeCamera();
        camera->orthographic = false;
        camera->transform()->setPosition(c.eye);
        camera->transform()->setEulerAngles(c.euler);
        GameObject* go = MeshRenderer::CreatePrimitive(c.type);
        go->GetComponent<MeshRenderer>()->sharedMaterial = std::make_shared<Material>(culling.get());
        Frames(1);
        Color seen = PixelOf(nullptr, 80, 45);
        if (c.round) {
            EXPECT_NEAR(seen.r, c.facing.r, 0.05f);
            EXPECT_NEAR(seen.g, c.facing.g, 0.05f);
            EXPECT_NEAR(seen.b, c.facing.b, 0.05f);
        } else {
            EXPECT_PRED_FORMAT2(ColorNear, seen, c.facing);
        }
        Engine::Instance().Reset();
    }
}

// The round primitives side by side, lit from the upper left with their texture
// coordinates as red and green: shape, normals and texture coordinates in one picture.
TEST_F(CameraRenderTest, TheRoundPrimitivesMatchTheGoldenImage) {
    auto shader = MakeShader(
        "#cull back\n#vertex\n#version 300 es\nin vec3 qb_Position;\nin vec3 qb_Normal;\nin vec2 qb_TexCoord;\n"
        "uniform mat4 qb_MatrixMVP;\nuniform mat4 qb_MatrixM;\nout vec3 n;\nout vec2 uv;\n"
        "void main() { n = mat3(qb_MatrixM) * qb_Normal; uv = qb_TexCoord; gl_Position = qb_MatrixMVP * vec4(qb_Position, 1.0); }\n"
        "#fragment\n#version 300 es\nprecision mediump float;\nin vec3 n;\nin vec2 uv;\nout vec4 o;\n"
        "void main() { float light = max(dot(normalize(n), normalize(vec3(-1.0, 1.0, -1.0))), 0.0);\n"
        "  o = vec4(uv * (0.3 + 0.7 * light), 0.2 + 0.8 * light, 1.0); }\n");
    Camera* camera = MakeCamera();
    camera->orthographic = false;
    camera->transform()->setPosition({0, 0.6f, -3.2f});
    camera->transform()->setEulerAngles({10, 0, 0});
    float x = -1.3f;
    for (PrimitiveType type : {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder}) {
        GameObject* go = MeshRenderer::CreatePrimitive(type);
        go->transform()->setPosition({x, 0, 0});
        go->transform()->setEulerAngles({0, 30, 0});
        go->GetComponent<MeshRenderer>()->sharedMaterial = std::make_shared<Material>(shader.get());
        x += 1.3f;
    }
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 2, 2), kBack);
    EXPECT_TRUE(MatchesGolden(*Read(nullptr), "primitives_sphere_capsule_cylinder", 4));
}

TEST_F(CameraRenderTest, ImageHooksReworkTheImageInComponentOrderAndGiveEveryTextureBack) {
    Camera* camera = MakeCamera();
    MakeSprite(kRed, -0.5f, 0);
    auto* invert = camera->gameObject()->AddComponent<InvertHook>();
    invert->material = std::make_shared<Material>(MakeShader(
                                                      "#vertex\n#version 300 es\nin vec3 qb_Position;\nin vec2 qb_TexCoord;\n"
                                                      "out vec2 uv;\nvoid main() { uv = qb_TexCoord; gl_Position = vec4(qb_Position, 1.0); }\n"
                                                      "#fragment\n#version 300 es\nprecision mediump float;\nuniform sampler2D _MainTex;\n"
                                                      "in vec2 uv;\nout vec4 o;\nvoid main() { o = vec4(1.0 - texture(_MainTex, uv).rgb, 1.0); }\n")
                                                      .get());
    auto* record = camera->gameObject()->AddComponent<RecordHook>();
    Frames(1);
    EXPECT_EQ(invert->sourceSize, (Vector2{160, 90}));
    EXPECT_PRED_FORMAT2(ColorNear, record->seen, (Color{0, 1, 1, 1}));  // the second hook read the first one's output
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 30, 45), (Color{0, 1, 1, 1}));
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 5, 5), (Color{0.9f, 0.8f, 0.7f, 1}));
    EXPECT_EQ(TemporaryTexturePool::Instance().lentCount(), 0);

    // A hook that fails is reported; the textures still go back, the next frames run.
    record->fail = true;
    QuillTest::ConsoleCapture console;
    Frames(2);
    EXPECT_EQ(console.Count("hook failure"), 2);
    EXPECT_EQ(TemporaryTexturePool::Instance().lentCount(), 0);

    // A camera drawing into part of the screen gets the hooks' result there only.
    record->fail = false;
    camera->rect = Rect{0.5f, 0, 0.5f, 1};
    Frames(1);
    EXPECT_EQ(invert->sourceSize, (Vector2{80, 90}));
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 10, 10), (Color{0, 0, 0, 1}));  // the cleared screen
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 150, 10), (Color{0.9f, 0.8f, 0.7f, 1}));
}

TEST_F(CameraRenderTest, ARenderersOwnMaterialLeavesTheSharedOneAlone) {
    MakeCamera();
    MeshRenderer* left = MakeQuad(kGreen, {-0.5f, 0, 0}, 0.2f);
    MeshRenderer* right = MakeQuad(kGreen, {0.5f, 0, 0}, 0.2f);
    right->sharedMaterial = left->sharedMaterial;
    Material* own = left->material();
    EXPECT_NE(own, right->sharedMaterial.get());
    EXPECT_EQ(left->material(), own);  // made once
    own->setColor(kRed);
    Frames(1);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 30, 45), kRed);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 130, 45), kGreen);
}

TEST_F(CameraRenderTest, RenderersHearWhenTheyEnterAndLeaveEveryView) {
    Camera* camera = MakeCamera();
    camera->gameObject()->tag = "MainCamera";
    EXPECT_EQ(Camera::main(), camera);
    SpriteRenderer* sprite = MakeSprite(kRed, 0, 0);
    auto* listener = sprite->gameObject()->AddComponent<VisibilityListener>();
    Frames(1);
    EXPECT_TRUE(sprite->isVisible());
    sprite->transform()->setPosition({5, 0, 0});
    Frames(1);
    sprite->transform()->setPosition({0.79f, 0, 0});  // its edge still inside
    Frames(1);
    camera->setEnabled(false);
    Frames(1);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"visible", "invisible", "visible", "invisible"}));
    EXPECT_FALSE(sprite->isVisible());
    EXPECT_EQ(Camera::main(), nullptr);
}
