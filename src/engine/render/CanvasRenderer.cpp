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
#include "engine/ui/Graphic.h"

namespace VellumEngine {
namespace {
// Found once: a lookup by name builds paths, and frames allocate nothing.
Material& MaterialOf(const char* shaderName, std::shared_ptr<Material>& material) {
    if (!material || !material->shader()) material = std::make_shared<Material>(Shader::Find(shaderName));
    return *material;
}
Material& UIMaterial() {
    static std::shared_ptr<Material> material;
    return MaterialOf("UI/Default", material);
}
Material& TextMaterial() {
    static std::shared_ptr<Material> material;
    return MaterialOf("UI/Text", material);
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
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return;
    static std::vector<UI::Canvas*> canvases;  // reused: frames allocate nothing
    canvases.clear();
    for (UI::Canvas* c : UI::Canvas::all())
        if (!c->IsDestroyed() && c->isActiveAndEnabled() && c->renderMode == UI::RenderMode::ScreenSpaceOverlay)
            canvases.push_back(c);
    for (size_t i = 1; i < canvases.size(); ++i)  // by sorting order, stable, without a buffer
        for (size_t j = i; j > 0 && canvases[j]->sortingOrder < canvases[j - 1]->sortingOrder; --j)
            std::swap(canvases[j], canvases[j - 1]);

    // Consecutive graphics with one texture and one shader go out in one draw.
    static std::vector<Vertex> vertices;
    static std::vector<std::uint32_t> indices;
    Texture* batchTexture = nullptr;
    Material* batchMaterial = nullptr;
    auto flush = [&] {
        if (!indices.empty())
            DrawScreenMesh(vertices.data(), int(vertices.size()), indices.data(), int(indices.size()), batchMaterial, batchTexture);
        vertices.clear();
        indices.clear();
    };
    for (UI::Canvas* canvas : canvases) {
        for (UI::Graphic* g : canvas->graphics()) {
            if (g->IsDestroyed() || !g->isActiveAndEnabled()) continue;
            const auto& mesh = g->mesh().vertices();
            if (mesh.size() < 4) continue;
            Material* material = g->drawsCoverage() ? &TextMaterial() : &UIMaterial();
            // Glyphs lie on atlas pages: a text's quads go out by page, in runs.
            bool paged = g->drawsCoverage();
            int page = -1;
            // Local to screen pixels: an affine map taken from the element's transform once.
            Transform* t = g->transform();
            Vector3 o = t->TransformPoint({0, 0, 0});
            Vector3 ex = t->TransformPoint({1, 0, 0}) - o, ey = t->TransformPoint({0, 1, 0}) - o;
            for (size_t q = 0; q + 3 < mesh.size(); q += 4) {
                if (q == 0 || (paged && mesh[q].page != page)) {
                    page = mesh[q].page;
                    Texture* texture = paged ? g->pageTexture(page) : g->mainTexture();
                    if (!texture) texture = &device.whiteTexture();  // untextured: the vertex colours alone
                    if (texture != batchTexture || material != batchMaterial) {
                        flush();
                        batchTexture = texture, batchMaterial = material;
                    }
                }
                auto base = std::uint32_t(vertices.size());
                for (size_t k = q; k < q + 4; ++k) {
                    const UI::UIVertex& v = mesh[k];
                    const Vector3& p = v.position;
                    vertices.push_back({{o.x + p.x * ex.x + p.y * ey.x, o.y + p.x * ex.y + p.y * ey.y, 0},
                                        v.uv0,
                                        {v.color.r / 255.0f, v.color.g / 255.0f, v.color.b / 255.0f, v.color.a / 255.0f}});
                }
                indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
        }
    }
    flush();
}

}  // namespace VellumEngine
