#include "engine/render/CanvasRenderer.h"

#include <algorithm>
#include <string>
#include <cmath>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Camera.h"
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
// The UI's shaders, as overlays draw them, and depth tested for canvases drawn with a scene.
std::string DepthTested(std::string source) {
    size_t at = source.find("#ztest always");
    if (at != std::string::npos) source.replace(at, 13, "#ztest lequal");
    return source;
}
// A material on a shader made from source text, once (the text is built only then).
template <class Source>
Material& MaterialFrom(const char* name, Source source, std::shared_ptr<Shader>& shader, std::shared_ptr<Material>& material) {
    if (!material || !material->shader()) {
        shader = Shader::FromSource(name, source(), "the engine's UI drawing");
        material = std::make_shared<Material>(shader.get());
    }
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
Material& WorldUIMaterial() {
    static std::shared_ptr<Shader> shader;
    static std::shared_ptr<Material> material;
    return MaterialFrom("UI/Default (depth tested)", [] { return DepthTested(BuiltinShaders::Source("UI/Default")); }, shader, material);
}
Material& WorldTextMaterial() {
    static std::shared_ptr<Shader> shader;
    static std::shared_ptr<Material> material;
    return MaterialFrom("UI/Text (depth tested)", [] { return DepthTested(BuiltinShaders::Source("UI/Text")); }, shader, material);
}

}  // namespace

void CanvasRenderer::DrawScreenMesh(const Vertex* vertices, int vertexCount, const std::uint32_t* indices, int indexCount,
                                    Material* material, Texture* texture) {
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return;
    RenderTexture& screen = device.screen();
    device.BindTarget(&screen);
    DrawMatrices m;
    // One unit is one pixel with the origin at the lower left. Vertices arrive in screen pixels
    // already, so the projection alone serves as the full matrix.
    m.projection = Matrix4x4::Ortho(0, float(screen.width()), 0, float(screen.height()), -1, 1);
    m.mvp = m.projection;
    Material& mat = material ? *material : UIMaterial();
    // The mesh is drawn once per pass; a pass that SetPass turns down is skipped.
    for (int p = 0; p < mat.passCount(); ++p)
        if (mat.SetPass(p, m, texture)) device.DrawStream(vertices, vertexCount, indices, indexCount);
}

void CanvasRenderer::DrawScreenRect(float x, float y, float w, float h, Texture* texture, const Color& color, Material* material) {
    const Vertex v[4] = {{{x, y, 0}, {0, 0}, color, {0, 0, -1}},
                         {{x + w, y, 0}, {1, 0}, color, {0, 0, -1}},
                         {{x + w, y + h, 0}, {1, 1}, color, {0, 0, -1}},
                         {{x, y + h, 0}, {0, 1}, color, {0, 0, -1}}};
    // Two triangles that share the diagonal from corner 0 to corner 2.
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
const char* const kMaskShader =
    "#blend alpha\n#zwrite off\n#ztest always\n#cull off\n"
    "#vertex\n#version 300 es\n"
    "in vec3 qb_Position;\nin vec2 qb_TexCoord;\nin vec4 qb_Color;\n"
    "uniform mat4 qb_MatrixMVP;\nout vec2 uv;\nout vec4 color;\n"
    "void main() { uv = qb_TexCoord; color = qb_Color; gl_Position = qb_MatrixMVP * vec4(qb_Position, 1.0); }\n"
    "#fragment\n#version 300 es\nprecision mediump float;\n"
    "uniform sampler2D _MainTex;\nin vec2 uv;\nin vec4 color;\nout vec4 fragColor;\n"
    "void main() { vec4 c = texture(_MainTex, uv) * color; if (c.a < 0.01) discard; fragColor = c; }\n";
Material& MaskMaterial(bool depthTested) {
    static std::shared_ptr<Shader> shaders[2];
    static std::shared_ptr<Material> materials[2];
    return depthTested ? MaterialFrom("UI/Mask (depth tested)", [] { return DepthTested(kMaskShader); }, shaders[1], materials[1])
                       : MaterialFrom("UI/Mask", [] { return std::string(kMaskShader); }, shaders[0], materials[0]);
}

// Draws canvases' steps in order. Overlays (world null) go to the screen in its pixels;
// canvases seen through a camera go, in world coordinates, to the camera's target as it is
// bound, through the camera's matrices and depth tested against its scene.
void DrawCanvases(const std::vector<UI::Canvas*>& canvases, const DrawMatrices* world) {
    GraphicsDevice& device = GraphicsDevice::Instance();
    bool stencilInUse = false;
    for (UI::Canvas* c : canvases) stencilInUse = stencilInUse || c->hasStencilMasks();
    if (stencilInUse) {  // masks count up from an empty stencil
        if (!world) device.BindTarget(&device.screen());
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_STENCIL_BUFFER_BIT);
    }
    static std::vector<Vertex> vertices;  // kept: frames allocate nothing
    static std::vector<std::uint32_t> indices;
    BatchState batch;
    auto flush = [&] {
        if (!indices.empty()) {
            ApplyMaskState(batch, stencilInUse);
            if (!world) {
                CanvasRenderer::DrawScreenMesh(vertices.data(), int(vertices.size()), indices.data(), int(indices.size()), batch.material,
                                               batch.texture);
            } else {
                for (int p = 0; p < batch.material->passCount(); ++p)
                    if (batch.material->SetPass(p, *world, batch.texture))
                        device.DrawStream(vertices.data(), int(vertices.size()), indices.data(), int(indices.size()));
            }
        }
        vertices.clear();
        indices.clear();
    };
    Material& mask = MaskMaterial(world != nullptr);
    Material& text = world ? WorldTextMaterial() : TextMaterial();
    Material& plain = world ? WorldUIMaterial() : UIMaterial();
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
            state.color = step.kind == CanvasDrawStep::Kind::Graphic || (step.kind == CanvasDrawStep::Kind::MaskBegin && step.showMaskGraphic);
            state.material = step.kind != CanvasDrawStep::Kind::Graphic ? &mask : g->drawsCoverage() ? &text : &plain;
            // Glyphs lie on atlas pages: a text's quads go out by page, in runs.
            bool paged = g->drawsCoverage();
            int page = -1;
            // Local to screen pixels (overlays) or to the world: an affine map taken from the
            // element's transform once.
            Transform* t = g->transform();
            Vector3 o = t->TransformPoint({0, 0, 0});
            Vector3 ex = t->TransformPoint({1, 0, 0}) - o, ey = t->TransformPoint({0, 1, 0}) - o;
            if (!world) o.z = ex.z = ey.z = 0;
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
                    vertices.push_back({o + ex * p.x + ey * p.y,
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

}  // namespace

void CanvasRenderer::DrawAll() {
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return;
    static std::vector<UI::Canvas*> canvases;  // reused: frames allocate nothing
    canvases.clear();
    for (UI::Canvas* c : UI::Canvas::all())
        if (!c->IsDestroyed() && c->isActiveAndEnabled() && c->isOverlay()) canvases.push_back(c);
    for (size_t i = 1; i < canvases.size(); ++i)  // by sorting order, stable, without a buffer
        for (size_t j = i; j > 0 && canvases[j]->sortingOrder < canvases[j - 1]->sortingOrder; --j)
            std::swap(canvases[j], canvases[j - 1]);
    DrawCanvases(canvases, nullptr);
}

void CanvasRenderer::DrawForCamera(Camera& camera, const DrawMatrices& matrices) {
    static std::vector<UI::Canvas*> canvases;
    static std::vector<float> distances;
    canvases.clear();
    for (UI::Canvas* c : UI::Canvas::all()) {
        if (c->IsDestroyed() || !c->isActiveAndEnabled() || c->isOverlay()) continue;
        bool mine = c->rootRenderMode() == UI::RenderMode::WorldSpace ? (camera.cullingMask & (1 << (c->gameObject()->layer & 31))) != 0
                                                                       : c->eventCamera() == &camera;
        if (mine) canvases.push_back(c);
    }
    if (canvases.empty()) return;
    // By sorting order, then the farther first, as the scene's blended objects.
    distances.clear();
    for (UI::Canvas* c : canvases) distances.push_back(camera.WorldToScreenPoint(c->transform()->position()).z);
    for (size_t i = 1; i < canvases.size(); ++i)
        for (size_t j = i; j > 0; --j) {
            bool before = canvases[j]->sortingOrder != canvases[j - 1]->sortingOrder ? canvases[j]->sortingOrder < canvases[j - 1]->sortingOrder
                                                                                    : distances[j] > distances[j - 1];
            if (!before) break;
            std::swap(canvases[j], canvases[j - 1]);
            std::swap(distances[j], distances[j - 1]);
        }
    DrawMatrices m = matrices;
    m.model = Matrix4x4::identity();
    m.mvp = m.projection * m.view;
    DrawCanvases(canvases, &m);
}

}  // namespace VellumEngine
