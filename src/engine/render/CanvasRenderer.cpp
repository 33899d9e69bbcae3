#include "engine/render/CanvasRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace VellumEngine {

using UI::CanvasDrawStep;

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

namespace {
// The state a run of quads is drawn with; consecutive quads with the same state go out in one draw.
struct BatchState {
    Texture* texture = nullptr;
    Material* material = nullptr;
    const Rect* clip = nullptr;  // scissor, in screen pixels
    CanvasDrawStep::Kind step = CanvasDrawStep::Kind::Graphic;
    int stencil = 0;  // the stencil value drawn in (0 with no mask around)
    bool color = true;
    bool operator==(const BatchState& o) const {
        bool sameClip = clip == o.clip || (clip && o.clip && *clip == *o.clip);
        return texture == o.texture && material == o.material && sameClip && step == o.step && stencil == o.stencil &&
               color == o.color;
    }
};

void ApplyMaskState(const BatchState& s, bool stencilInUse) {
    if (s.clip) {
        glEnable(GL_SCISSOR_TEST);
        int x0 = int(std::floor(s.clip->x + 0.5f)), y0 = int(std::floor(s.clip->y + 0.5f));
        int x1 = int(std::floor(s.clip->x + s.clip->width + 0.5f)), y1 = int(std::floor(s.clip->y + s.clip->height + 0.5f));
        glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    if (!stencilInUse) return;
    glEnable(GL_STENCIL_TEST);
    switch (s.step) {
        case CanvasDrawStep::Kind::Graphic:
            glStencilFunc(GL_EQUAL, s.stencil, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            break;
        case CanvasDrawStep::Kind::MaskBegin:  // inside the masks around it, one level deeper
            glStencilFunc(GL_EQUAL, s.stencil - 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
            break;
        case CanvasDrawStep::Kind::MaskEnd:
            glStencilFunc(GL_EQUAL, s.stencil, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
            break;
    }
    GLboolean c = s.color ? GL_TRUE : GL_FALSE;
    glColorMask(c, c, c, c);
}

// A mask's graphic writes the stencil only where it covers: its transparent texels let
// nothing through.
Material& MaskMaterial() {
    static std::shared_ptr<Shader> shader;
    static std::shared_ptr<Material> material;
    if (!material || !material->shader()) {
        shader = Shader::FromSource("UI/Mask",
                                    "#blend alpha\n#zwrite off\n#ztest always\n#cull off\n"
                                    "#vertex\n#version 300 es\n"
                                    "in vec3 qb_Position;\nin vec2 qb_TexCoord;\nin vec4 qb_Color;\n"
                                    "uniform mat4 qb_MatrixMVP;\nout vec2 uv;\nout vec4 color;\n"
                                    "void main() { uv = qb_TexCoord; color = qb_Color; gl_Position = qb_MatrixMVP * vec4(qb_Position, 1.0); }\n"
                                    "#fragment\n#version 300 es\nprecision mediump float;\n"
                                    "uniform sampler2D _MainTex;\nin vec2 uv;\nin vec4 color;\nout vec4 fragColor;\n"
                                    "void main() { vec4 c = texture(_MainTex, uv) * color; if (c.a < 0.01) discard; fragColor = c; }\n",
                                    "the UI mask shader");
        material = std::make_shared<Material>(shader.get());
    }
    return *material;
}
}  // namespace

void CanvasRenderer::DrawAll() {
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return;
    static std::vector<UI::Canvas*> canvases;  // reused: frames allocate nothing
    canvases.clear();
    bool stencilInUse = false;
    for (UI::Canvas* c : UI::Canvas::all())
        if (!c->IsDestroyed() && c->isActiveAndEnabled() && c->renderMode == UI::RenderMode::ScreenSpaceOverlay) {
            canvases.push_back(c);
            stencilInUse = stencilInUse || c->hasStencilMasks();
        }
    for (size_t i = 1; i < canvases.size(); ++i)  // by sorting order, stable, without a buffer
        for (size_t j = i; j > 0 && canvases[j]->sortingOrder < canvases[j - 1]->sortingOrder; --j)
            std::swap(canvases[j], canvases[j - 1]);
    if (stencilInUse) {  // masks count up from an empty stencil
        device.BindTarget(&device.screen());
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_STENCIL_BUFFER_BIT);
    }

    static std::vector<Vertex> vertices;
    static std::vector<std::uint32_t> indices;
    BatchState batch;
    auto flush = [&] {
        if (!indices.empty()) {
            ApplyMaskState(batch, stencilInUse);
            DrawScreenMesh(vertices.data(), int(vertices.size()), indices.data(), int(indices.size()), batch.material, batch.texture);
        }
        vertices.clear();
        indices.clear();
    };
    for (UI::Canvas* canvas : canvases) {
        for (const UI::CanvasDrawStep& step : canvas->drawSteps()) {
            UI::Graphic* g = step.graphic;
            if (g->IsDestroyed() || !g->isActiveAndEnabled()) continue;
            const auto& mesh = g->mesh().vertices();
            if (mesh.size() < 4) continue;
            BatchState state;
            state.clip = g->drawClip();
            state.step = step.kind;
            state.stencil = step.stencil;
            state.color = step.kind == UI::CanvasDrawStep::Kind::Graphic || (step.kind == UI::CanvasDrawStep::Kind::MaskBegin && step.showMaskGraphic);
            state.material = step.kind != UI::CanvasDrawStep::Kind::Graphic ? &MaskMaterial()
                             : g->drawsCoverage()                            ? &TextMaterial()
                                                                             : &UIMaterial();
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
                    state.texture = texture ? texture : &device.whiteTexture();  // untextured: the vertex colours alone
                    if (!(state == batch)) {
                        flush();
                        batch = state;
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
    // Leave no mask state behind for whatever draws next.
    glDisable(GL_SCISSOR_TEST);
    if (stencilInUse) {
        glDisable(GL_STENCIL_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
}

}  // namespace VellumEngine
