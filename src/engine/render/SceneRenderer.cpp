#include "engine/render/SceneRenderer.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/Console.h"
#include "engine/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/CanvasRenderer.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteRenderer.h"

namespace VellumEngine {
namespace {
// One material per shader name, made on first request. The entries are shared pointers, so a
// returned reference stays valid when the vector grows.
Material& DefaultMaterial(const char* shader) {
    static std::vector<std::pair<std::string, std::shared_ptr<Material>>> materials;
    for (auto& [name, m] : materials)
        if (name == shader) return *m;
    materials.emplace_back(shader, std::make_shared<Material>(Shader::Find(shader)));
    return *materials.back().second;
}

// False when every corner lies outside one clip plane.
bool InView(const Matrix4x4& viewProjection, const Vector3& lo, const Vector3& hi) {
    // Counts, for each clip plane, the corners beyond it, and only 8 out of 8 on the same plane
    // rejects the box. With w = 1, a box whose corners all have x = 2 is dropped, while one with
    // five corners off to the right and three above is kept. Such a box may be out of view, but
    // that costs only a wasted draw.
    int outside[6] = {};
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: i = 5 is binary 101 and takes hi.x, lo.y and hi.z.
        Vector4 c = viewProjection * Vector4{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z, 1};
        outside[0] += c.x < -c.w, outside[1] += c.x > c.w, outside[2] += c.y < -c.w;
        outside[3] += c.y > c.w, outside[4] += c.z < -c.w, outside[5] += c.z > c.w;
    }
    return std::none_of(std::begin(outside), std::end(outside), [](int n) { return n == 8; });
}

struct Item {
    Renderer* renderer;
    float eyeZ;
    size_t index;  // keeps equals in their order without a stable sort's buffer
};

// Calls visit(renderer, eyeZ) for every renderer of the camera's culling mask in its view.
template <typename Visit>
void ForEachInView(Camera& camera, const Matrix4x4& view, const Matrix4x4& viewProjection, Visit visit) {
    for (Renderer* r : Renderer::all()) {
        GameObject* go = r->gameObject();
        if (!go || r->IsDestroyed() || !r->isActiveAndEnabled() || !(camera.cullingMask & (1 << (go->layer & 31)))) continue;
        Vector3 lo, hi;
        r->GetBounds(lo, hi);
        if (!InView(viewProjection, lo, hi)) continue;
        Vector3 p = r->transform()->position();
        visit(r, (view * Vector4{p.x, p.y, p.z, 1}).z);
    }
}

bool Renders(Camera& camera) {
    if (!camera.gameObject() || camera.IsDestroyed()) return false;
    Rect viewport = camera.pixelRect();
    return viewport.width >= 1 && viewport.height >= 1;
}

template <typename Visit>
void ForEachImageHook(Camera& camera, Visit visit) {
    for (const auto& c : camera.gameObject()->components())
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->IsDestroyed() && b->enabled() && b->HasImageHook()) visit(b);
}
}  // namespace

void SceneRenderer::Render(Camera& camera) {
    if (!Renders(camera)) return;
    FrameRenderer::BeforeExplicitRender(camera.targetTexture());
    Prepare(camera);
    Draw(camera);
}

void SceneRenderer::Prepare(Camera& camera) {
    if (!Renders(camera)) return;
    Matrix4x4 view = camera.worldToCameraMatrix();
    ForEachInView(camera, view, camera.projectionMatrix() * view, [](Renderer* r, float) { r->seenThisFrame_ = true; });
    std::vector<Behaviour*> hooks;  // taken first, as a hook may add components; empty, it allocates nothing
    ForEachImageHook(camera, [&](Behaviour* b) { hooks.push_back(b); });
    for (Behaviour* b : hooks) {
        try {
            b->UpdateImageHook();
        } catch (const std::exception& e) {
            Console::Write(LogType::Exception, e.what(), "the image hook of " + b->name());
        }
    }
}

void SceneRenderer::Draw(Camera& camera) {
    if (!Renders(camera) || !GraphicsDevice::Instance().available()) return;
    Rect viewport = camera.pixelRect();
    RenderTexture* target = camera.targetTexture();
    bool hooked = false;
    ForEachImageHook(camera, [&](Behaviour*) { hooked = true; });
    if (hooked) RunImageHooks(camera, target, viewport);
    else DrawScene(camera, target, viewport);
}

void SceneRenderer::RunImageHooks(Camera& camera, RenderTexture* target, const Rect& viewport) {
    GraphicsDevice& device = GraphicsDevice::Instance();
    int w = int(viewport.width), h = int(viewport.height);
    RenderTexture& output = target ? *target : device.screen();
    bool whole = viewport.x == 0 && viewport.y == 0 && w == output.width() && h == output.height();

    RenderTexture* source = RenderTexture::GetTemporary(w, h, 24);
    DrawScene(camera, source, Rect{0, 0, float(w), float(h)});
    std::vector<Behaviour*> hooks;  // a camera with hooks may allocate: its passes cost far more
    ForEachImageHook(camera, [&](Behaviour* b) { hooks.push_back(b); });
    for (size_t i = 0; i < hooks.size(); ++i) {
        bool last = i + 1 == hooks.size();
        RenderTexture* destination = last && whole ? &output : RenderTexture::GetTemporary(w, h, 0);
        try {
            hooks[i]->OnRenderImage(source, destination);
        } catch (const std::exception& e) {
            Console::Write(LogType::Exception, e.what(), "OnRenderImage of " + hooks[i]->name());
        }
        RenderTexture::ReleaseTemporary(source);
        source = destination;
    }
    if (source != &output) {
        // The result goes into the camera's part of the target.
        device.BindTarget(&output, viewport);
        if (DefaultMaterial("Hidden/BlitCopy").SetPass(0, DrawMatrices{}, source)) device.DrawFullScreenQuad();
        RenderTexture::ReleaseTemporary(source);
    }
}

void SceneRenderer::DrawScene(Camera& camera, RenderTexture* target, const Rect& viewport) {
    GraphicsDevice& device = GraphicsDevice::Instance();
    device.BindTarget(target, viewport);
    if (camera.clearFlags != CameraClearFlags::Nothing) {
        // A scissor only for part of the target: a whole clear is the driver's fast path.
        RenderTexture& t = target ? *target : device.screen();
        bool part = viewport.x > 0 || viewport.y > 0 || int(viewport.width) < t.width() || int(viewport.height) < t.height();
        if (part) glEnable(GL_SCISSOR_TEST);
        glScissor(int(viewport.x), int(viewport.y), int(viewport.width), int(viewport.height));
        glDepthMask(GL_TRUE);
        GLbitfield bits = GL_DEPTH_BUFFER_BIT;
        if (camera.clearFlags != CameraClearFlags::Depth) {
            const Color& c = camera.backgroundColor;
            glClearColor(c.r, c.g, c.b, c.a);
            bits |= GL_COLOR_BUFFER_BIT;
        }
        glClear(bits);
        glDisable(GL_SCISSOR_TEST);
    }

    DrawMatrices m;
    m.view = camera.worldToCameraMatrix();
    m.projection = camera.projectionMatrix();
    Matrix4x4 viewProjection = m.projection * m.view;

    // Kept from frame to frame, so that a frame allocates nothing.
    static std::vector<Item> opaque, blended;
    static std::vector<Vertex> vertices;
    static std::vector<std::uint32_t> indices;
    opaque.clear();
    blended.clear();
    ForEachInView(camera, m.view, viewProjection, [](Renderer* r, float eyeZ) {
        auto& list = r->transparent() ? blended : opaque;
        list.push_back({r, eyeZ, list.size()});
    });
    std::sort(blended.begin(), blended.end(), [](const Item& a, const Item& b) {
        if (a.renderer->sortingOrder != b.renderer->sortingOrder) return a.renderer->sortingOrder < b.renderer->sortingOrder;
        if (a.eyeZ != b.eyeZ) return a.eyeZ < b.eyeZ;  // farther first
        return a.index < b.index;
    });

    auto drawMesh = [&](MeshRenderer& r) {
        Mesh* mesh = r.mesh();
        if (!mesh) return;
        Material& material = r.sharedMaterial ? *r.sharedMaterial : DefaultMaterial("Unlit/Texture");
        Transform* t = r.transform();
        m.model = Matrix4x4::TRS(t->position(), t->rotation(), t->lossyScale());
        m.mvp = viewProjection * m.model;
        for (int p = 0; p < material.passCount(); ++p)
            if (material.SetPass(p, m, nullptr)) mesh->Draw();
    };
    for (const Item& item : opaque) {
        if (auto* mr = dynamic_cast<MeshRenderer*>(item.renderer)) drawMesh(*mr);
        else item.renderer->Draw(camera, viewProjection);
    }
    // Depth that only the clear wrote hides nothing: sprites then skip the depth test,
    // which costs a read per fragment.
    bool depthInUse = !opaque.empty();

    for (size_t i = 0; i < blended.size();) {
        auto* sprite = dynamic_cast<SpriteRenderer*>(blended[i].renderer);
        if (!sprite) {
            if (auto* mr = dynamic_cast<MeshRenderer*>(blended[i].renderer)) {
                drawMesh(*mr);
                depthInUse = true;
            } else {
                blended[i].renderer->Draw(camera, viewProjection);
            }
            ++i;
            continue;
        }
        // A run of sprites with the same material and texture is one draw.
        Material& material = sprite->sharedMaterial ? *sprite->sharedMaterial : DefaultMaterial("Sprites/Default");
        Texture2D* texture = sprite->sprite ? sprite->sprite->texture.get() : nullptr;
        vertices.clear();
        indices.clear();
        for (; i < blended.size(); ++i) {
            auto* s = dynamic_cast<SpriteRenderer*>(blended[i].renderer);
            if (!s) break;
            Material& sm = s->sharedMaterial ? *s->sharedMaterial : DefaultMaterial("Sprites/Default");
            Texture2D* st = s->sprite ? s->sprite->texture.get() : nullptr;
            if (&sm != &material || st != texture) break;
            if (!s->sprite) continue;
            Vector3 corners[4];
            Vector2 uvs[4];
            s->WorldQuad(corners, uvs);
            auto base = std::uint32_t(vertices.size());
            for (int k = 0; k < 4; ++k) vertices.push_back(Vertex{corners[k], uvs[k], s->color, {0, 0, -1}});
            indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        if (vertices.empty()) continue;
        m.model = Matrix4x4::identity();
        m.mvp = viewProjection;
        for (int p = 0; p < material.passCount(); ++p) {
            if (!material.SetPass(p, m, texture)) continue;
            if (!depthInUse && !material.shader()->pass(p).state.zWrite) glDisable(GL_DEPTH_TEST);
            device.DrawStream(vertices.data(), int(vertices.size()), indices.data(), int(indices.size()));
        }
    }
    // The canvases drawn through this camera, over its scene and hidden by what stands in front.
    CanvasRenderer::DrawForCamera(camera, m);
}

}  // namespace VellumEngine
