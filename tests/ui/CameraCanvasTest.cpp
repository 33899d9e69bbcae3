// Canvases drawn through a camera with its scene (screen-space camera and world space),
// by the real renderer, and raycast through the same camera.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"
#include "support/RenderFixture.h"
#include "ui/ClickArea.h"

using namespace VellumEngine;
using QuillTest::ColorNear;

namespace {
const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kYellow{1, 1, 0, 1}, kWhite{1, 1, 1, 1}, kBack{0, 0, 0.5f, 1};

class CameraCanvasTest : public QuillTest::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        GameObject* go = GameObject::Create("Camera");
        camera = go->AddComponent<Camera>();
        camera->fieldOfView = 60;
        camera->clearFlags = CameraClearFlags::SolidColor;
        camera->backgroundColor = kBack;
        GameObject::Create("EventSystem")->AddComponent<UI::EventSystem>();
    }
    void Quad(const Color& color, const Vector3& at, float size) {
        GameObject* go = MeshRenderer::CreatePrimitive(PrimitiveType::Quad);
        go->transform()->setPosition(at);
        go->transform()->setLocalScale({size, size, size});
        auto* r = go->GetComponent<MeshRenderer>();
        r->sharedMaterial = std::make_shared<Material>(Shader::Find("Unlit/Color"));
        r->sharedMaterial->setColor(color);
    }
    UI::Canvas* MakeCanvas(UI::RenderMode mode) {
        GameObject* go = GameObject::Create("Canvas");
        auto* c = go->AddComponent<UI::Canvas>();
        c->renderMode = mode;
        go->AddComponent<UI::GraphicRaycaster>();
        return c;
    }
    UI::ClickArea* Element(UI::Canvas* canvas, const char* name, float x, float y, float w, float h, const Color& color) {
        GameObject* go = GameObject::Create(name);
        RectTransform* rt = RectTransform::Of(*go);
        rt->SetParent(canvas->transform(), false);
        rt->setAnchorMin({0, 0});
        rt->setAnchorMax({0, 0});
        rt->setPivot({0, 0});
        rt->setSizeDelta({w, h});
        rt->setAnchoredPosition({x, y});
        auto* g = go->AddComponent<UI::ClickArea>();
        g->setColor(color);
        return g;
    }
    // The name of the nearest UI object under a screen point, or "".
    std::string Hit(float x, float y) {
        UI::PointerEventData e;
        e.position = {x, y};
        std::vector<UI::RaycastResult> results;
        UI::EventSystem::current()->RaycastAll(e, results);
        return results.empty() ? "" : results.front().gameObject->name();
    }
    Camera* camera = nullptr;
};

TEST_F(CameraCanvasTest, ACameraSpaceCanvasFillsTheViewAtItsPlaneAndSortsWithTheScene) {
    Quad(kYellow, {0, 0, 8}, 20);   // behind the canvas's plane: the UI covers it
    Quad(kGreen, {0, 0, 2}, 0.5f);  // in front of it: it hides the UI
    UI::Canvas* canvas = MakeCanvas(UI::RenderMode::ScreenSpaceCamera);
    canvas->setWorldCamera(camera);
    canvas->planeDistance = 5;
    Element(canvas, "button", 10, 10, 40, 20, kRed);
    Element(canvas, "panel", 60, 30, 40, 30, kWhite);
    Frames(1);
    EXPECT_FLOAT_EQ(canvas->transform()->position().z, 5) << "at its plane distance";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 30, 20), kRed) << "canvas units are screen pixels";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 5, 5), kYellow);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 65, 35), kWhite);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 80, 45), kGreen) << "the quad in front hides the panel";
    EXPECT_TRUE(MatchesGolden(*Read(nullptr), "ui_camera_canvas", 8));

    EXPECT_EQ(Hit(30, 20), "button");
    EXPECT_EQ(Hit(65, 35), "panel");
    EXPECT_EQ(Hit(120, 80), "");

    // Without its camera the canvas is an overlay again.
    canvas->setWorldCamera(nullptr);
    Frames(1);
    EXPECT_TRUE(canvas->isOverlay());
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 80, 45), kWhite) << "an overlay draws over the scene";
}

TEST_F(CameraCanvasTest, AWorldSpaceCanvasIsDrawnAndHitWhereItsTransformPutsIt) {
    Quad(kYellow, {0, 0, 8}, 20);
    UI::Canvas* canvas = MakeCanvas(UI::RenderMode::WorldSpace);
    canvas->setWorldCamera(camera);
    auto* rt = RectTransform::Of(*canvas->gameObject());
    rt->setSizeDelta({200, 100});
    rt->setPosition({-0.5f, 0.2f, 4});
    rt->setLocalScale({0.01f, 0.01f, 0.01f});
    rt->setEulerAngles({0, 40, 0});  // turned: one edge is farther and looks shorter
    Element(canvas, "sign", 0, 0, 200, 100, kRed);
    Element(canvas, "label", 20, 20, 60, 60, kWhite);
    Quad(kGreen, {-0.375f, 0.15f, 3}, 0.2f);  // on the line of sight to the sign's middle, in front
    Frames(1);
    Vector3 middle = camera->WorldToScreenPoint(rt->position());
    Vector3 labelCentre = camera->WorldToScreenPoint(rt->TransformPoint({-50, 0, 0}));
    Vector3 nearEdge = camera->WorldToScreenPoint(rt->TransformPoint({-100, 0, 0}));
    Vector3 farEdge = camera->WorldToScreenPoint(rt->TransformPoint({100, 0, 0}));
    Vector3 nearTop = camera->WorldToScreenPoint(rt->TransformPoint({-100, 50, 0}));
    Vector3 farTop = camera->WorldToScreenPoint(rt->TransformPoint({100, 50, 0}));
    EXPECT_GT(std::fabs((nearTop.y - nearEdge.y) - (farTop.y - farEdge.y)), 2) << "seen in perspective";
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, int(middle.x), int(middle.y)), kGreen);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, int(labelCentre.x), int(labelCentre.y)), kWhite);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, int((middle.x + farEdge.x) / 2), int(middle.y)), kRed);
    EXPECT_PRED_FORMAT2(ColorNear, PixelOf(nullptr, 150, 85), kYellow);
    EXPECT_TRUE(MatchesGolden(*Read(nullptr), "ui_world_canvas", 8));

    EXPECT_EQ(Hit(labelCentre.x, labelCentre.y), "label");
    EXPECT_EQ(Hit((middle.x + farEdge.x) / 2, middle.y), "sign");
    EXPECT_EQ(Hit(150, 85), "");
}

}  // namespace
