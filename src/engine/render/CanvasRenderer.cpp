#include "engine/render/CanvasRenderer.h"

#include <algorithm>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

namespace VellumEngine {
namespace {
Material& UIMaterial() {
    static std::shared_ptr<Material> material;
    Shader* shader = Shader::Find("UI/Default");
    if (!material || material->shader() != shader) material = std::make_shared<Material>(shader);
    return *material;
}

void CollectImages(GameObject& go, std::vector<UI::Image*>& out) {
    if (!go.activeSelf()) return;
    if (auto* image = go.GetComponent<UI::Image>(); image && image->enabled()) out.push_back(image);
    for (int i = 0; i < go.transform()->childCount(); ++i) CollectImages(*go.transform()->GetChild(i)->gameObject(), out);
}
void FindCanvases(GameObject& go, std::vector<UI::Canvas*>& out) {
    if (!go.activeSelf()) return;
    if (auto* c = go.GetComponent<UI::Canvas>(); c && c->enabled() && c->renderMode == UI::RenderMode::ScreenSpaceOverlay) {
        out.push_back(c);
        return;
    }
    for (int i = 0; i < go.transform()->childCount(); ++i) FindCanvases(*go.transform()->GetChild(i)->gameObject(), out);
}
}  // namespace

void CanvasRenderer::DrawScreenMesh(const Vertex* vertices, int vertexCount, const std::uint32_t* indices, int indexCount,
                                    Material* material, Texture* texture) {
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return;
    RenderTexture& screen = device.screen();
    device.BindTarget(&screen);
    DrawMatrices m;
    m.projection = Matrix4x4::Ortho(0, float(screen.width()), 0, float(screen.height()), -1, 1);
    m.mvp = m.projection;
    Material& mat = material ? *material : UIMaterial();
    for (int p = 0; p < mat.passCount(); ++p)
        if (mat.SetPass(p, m, texture)) device.DrawStream(vertices, vertexCount, indices, indexCount);
}

void CanvasRenderer::DrawScreenRect(float x, float y, float w, float h, Texture* texture, const Color& color, Material* material) {
    const Vertex v[4] = {{{x, y, 0}, {0, 0}, color, {0, 0, -1}},
                         {{x + w, y, 0}, {1, 0}, color, {0, 0, -1}},
                         {{x + w, y + h, 0}, {1, 1}, color, {0, 0, -1}},
                         {{x, y + h, 0}, {0, 1}, color, {0, 0, -1}}};
    const std::uint32_t i[6] = {0, 1, 2, 0, 2, 3};
    DrawScreenMesh(v, 4, i, 6, material, texture);
}

void CanvasRenderer::DrawAll() {
    // Kept from frame to frame, so that a frame allocates nothing.
    static std::vector<GameObject*> roots;
    static std::vector<UI::Canvas*> canvases;
    static std::vector<UI::Image*> images;
    canvases.clear();
    Engine::Instance().RootObjects(roots);
    for (GameObject* root : roots) FindCanvases(*root, canvases);
    for (size_t i = 1; i < canvases.size(); ++i)  // stable, without a buffer
        for (size_t j = i; j > 0 && canvases[j]->sortingOrder < canvases[j - 1]->sortingOrder; --j)
            std::swap(canvases[j], canvases[j - 1]);
    for (UI::Canvas* canvas : canvases) {
        images.clear();
        CollectImages(*canvas->gameObject(), images);
        for (UI::Image* image : images) {
            if (!image->sprite || !image->sprite->texture) continue;
            DrawScreenRect(0, 0, float(Screen::width()), float(Screen::height()), image->sprite->texture.get(), image->color);
        }
    }
}

}  // namespace VellumEngine
