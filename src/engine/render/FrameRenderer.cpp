#include "engine/render/FrameRenderer.h"

#include <exception>
#include <vector>

#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/CanvasRenderer.h"
#include "engine/render/GUIRenderer.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/TemporaryTexturePool.h"

namespace VellumEngine {
namespace {
FrameRenderer::CanvasPass& Canvases() {
    static FrameRenderer::CanvasPass pass = [] { CanvasRenderer::DrawAll(); };
    return pass;
}

void Guarded(const char* what, const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Console::Write(LogType::Exception, e.what(), what);
    }
}

struct PictureState {
    bool everyFrame = true;
    bool lastFrameWanted = false;
    long long wantedThrough = -1;  // frames up to this one are drawn
    bool drawnThisFrame = false;   // the rendering phase of the running frame drew
    bool owed = false;             // the last rendering phase did not draw, and no reader drew it since
    bool drawing = false;
    unsigned skipped = 0;
    unsigned long long drawn = 0;
};
PictureState state;

bool WantedNow() {
    if (state.everyFrame) return true;
    if (Application::quitRequested()) return state.lastFrameWanted;
    long long frame = Engine::Instance().frame();
    if (state.wantedThrough > frame + 1) state.wantedThrough = -1;  // the frame count started again
    return frame <= state.wantedThrough;
}
}  // namespace

void FrameRenderer::SetCanvasPass(CanvasPass pass) { Canvases() = std::move(pass); }
void FrameRenderer::SetDrawEveryFrame(bool every) { state.everyFrame = every; }
bool FrameRenderer::drawsEveryFrame() { return state.everyFrame; }
void FrameRenderer::SetLastFrameWanted(bool wanted) { state.lastFrameWanted = wanted; }
bool FrameRenderer::Skips() { return Application::quitRequested() && !state.lastFrameWanted; }
bool FrameRenderer::drawingFrame() { return state.drawing; }
unsigned FrameRenderer::skippedFrames() { return state.skipped; }
unsigned long long FrameRenderer::drawnFrames() { return state.drawn; }

void FrameRenderer::WantPicture() {
    long long through = Engine::Instance().frame() + 1;
    if (through > state.wantedThrough) state.wantedThrough = through;
}

void FrameRenderer::BeforeRead(RenderTexture* texture) {
    if (state.drawing || state.everyFrame) return;
    GraphicsDevice& device = GraphicsDevice::Instance();
    bool screen = !texture || (device.started() && texture == &device.screen());
    if (!screen) {
        if (!Camera::DrawsInto(texture)) return;  // a script's own texture
        if (texture->drawnSinceSkip() && !texture->drawnByFrame()) return;  // a script just rendered into it
    }
    WantPicture();  // a reader of frames: the next ones are drawn in their own rendering phase
    if (state.owed && (screen || !texture->drawnSinceSkip())) DrawPicture();
}

void FrameRenderer::BeforeExplicitRender(const RenderTexture* target) {
    if (state.drawing || state.everyFrame || !state.owed) return;
    for (Camera* c : Camera::allCameras())
        if (RenderTexture* t = c->targetTexture(); t && t != target && !t->drawnSinceSkip()) {
            DrawPicture();
            return;
        }
}

void FrameRenderer::RenderCameras() {
    state.drawnThisFrame = false;
    if (Skips()) return;
    // A camera's rendering may add or enable cameras: the list is taken first.
    static std::vector<Camera*> cameras;
    cameras = Camera::allCameras();
    // What scripts observe, drawn or not: visibility and the image hooks' state.
    for (Camera* camera : cameras) Guarded("rendering a camera", [camera] { SceneRenderer::Prepare(*camera); });
    if (!WantedNow()) {
        state.owed = true;
        ++state.skipped;
        return;
    }
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return;
    state.drawing = true;
    // The screen starts black, unless the first camera on it clears all of it anyway.
    Camera* first = nullptr;
    for (Camera* c : cameras)
        if (!c->targetTexture()) {
            first = c;
            break;
        }
    RenderTexture& screen = device.screen();
    bool covered = first && (first->clearFlags == CameraClearFlags::Skybox || first->clearFlags == CameraClearFlags::SolidColor) &&
                   first->pixelRect() == Rect{0, 0, float(screen.width()), float(screen.height())};
    if (!covered) {
        device.BindTarget(nullptr);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (Camera* camera : cameras) Guarded("rendering a camera", [camera] { SceneRenderer::Draw(*camera); });
    if (Canvases()) Guarded("drawing the canvases", Canvases());
    state.drawing = false;
    state.drawnThisFrame = true;
    state.owed = false;
}

void FrameRenderer::DrawPicture() {
    // The cameras of now, the GUI record of the last GUI step: the last frame's picture.
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return;
    state.drawing = true;
    static std::vector<Camera*> cameras;
    cameras = Camera::allCameras();
    device.BindTarget(nullptr);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (Camera* camera : cameras) Guarded("rendering a camera", [camera] { SceneRenderer::Draw(*camera); });
    if (Canvases()) Guarded("drawing the canvases", Canvases());
    Guarded("drawing the GUI", [] { GUIRenderer::DrawLastPass(); });
    device.Present();
    state.drawing = false;
    state.owed = false;
    ++state.drawn;
}

void FrameRenderer::FinishFrame() {
    if (Skips()) return;
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (state.drawnThisFrame && device.available()) {
        state.drawing = true;
        Guarded("drawing the GUI", [] { GUIRenderer::DrawLastPass(); });
        state.drawing = false;
        device.Present();
        ++state.drawn;
    }
    TemporaryTexturePool::Instance().EndFrame(Engine::Instance().frame());
    // Visibility changes, delivered after the drawing.
    static std::vector<std::pair<Handle<GameObject>, bool>> changes;
    changes.clear();
    for (Renderer* r : Renderer::all()) {
        bool seen = r->seenThisFrame_;
        r->seenThisFrame_ = false;
        if (seen == r->visible_ || !r->gameObject() || r->IsDestroyed()) continue;
        r->visible_ = seen;
        changes.emplace_back(r->gameObject(), seen);
    }
    for (auto& [object, visible] : changes) {
        GameObject* go = object.get();
        if (!go) continue;
        auto components = go->components();
        for (const auto& c : components)
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->IsDestroyed())
                Guarded(visible ? "OnBecameVisible" : "OnBecameInvisible", [b, v = visible] {
                    if (v) b->OnBecameVisible();
                    else b->OnBecameInvisible();
                });
    }
}

}  // namespace VellumEngine
