/*
 * Draws a frame in two halves: RenderCameras clears the screen if needed, renders the cameras and
 * runs the canvas pass; FinishFrame adds the GUI, presents the picture and reports visibility
 * changes. Both return at once when Skips says the frame is not wanted. Cameras, canvases, GUI and
 * script callbacks run through Guarded, so a standard exception in one is logged and the frame
 * goes on.
 */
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
}  // namespace

void FrameRenderer::SetCanvasPass(CanvasPass pass) { Canvases() = std::move(pass); }

namespace {
bool lastFrameWanted = false;
}
void FrameRenderer::SetLastFrameWanted(bool wanted) { lastFrameWanted = wanted; }
bool FrameRenderer::Skips() { return Application::quitRequested() && !lastFrameWanted; }

void FrameRenderer::RenderCameras() {
    GraphicsDevice& device = GraphicsDevice::Instance();
    // Skips is asked first because available() starts the device on its first call.
    if (Skips() || !device.available()) return;
    // A camera's rendering may add or enable cameras: the list is taken first.
    static std::vector<Camera*> cameras;
    cameras = Camera::allCameras();
    // The screen starts black, unless the first camera on it clears all of it anyway.
    Camera* first = nullptr;
    for (Camera* c : cameras)
        if (!c->targetTexture()) {
            first = c;
            break;
        }
    RenderTexture& screen = device.screen();
    // On a 1280 x 720 screen the camera's rectangle must be exactly 0, 0, 1280, 720; a camera on
    // half the screen, or one with other clear flags, leaves the clearing to the code below.
    bool covered = first && (first->clearFlags == CameraClearFlags::Skybox || first->clearFlags == CameraClearFlags::SolidColor) &&
                   first->pixelRect() == Rect{0, 0, float(screen.width()), float(screen.height())};
    if (!covered) {
        device.BindTarget(nullptr);
        // glClear does not touch depth while depth writes are masked, and Graphics::Blit leaves
        // them masked.
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (Camera* camera : cameras) Guarded("rendering a camera", [camera] { camera->Render(); });
    // An empty function given to SetCanvasPass turns canvas drawing off.
    if (Canvases()) Guarded("drawing the canvases", Canvases());
}

void FrameRenderer::FinishFrame() {
    if (Skips()) return;
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (device.available()) {
        Guarded("drawing the GUI", [] { GUIRenderer::DrawLastPass(); });
        TemporaryTexturePool::Instance().EndFrame(Engine::Instance().frame());
        device.Present();
    }
    // Visibility changes, delivered after the drawing.
    static std::vector<std::pair<Handle<GameObject>, bool>> changes;
    changes.clear();
    for (Renderer* r : Renderer::all()) {
        bool seen = r->seenThisFrame_;
        // Reset ahead of the skip below, so the next frame starts afresh for unchanged renderers
        // too.
        r->seenThisFrame_ = false;
        if (seen == r->visible_ || !r->gameObject() || r->IsDestroyed()) continue;
        r->visible_ = seen;
        changes.emplace_back(r->gameObject(), seen);
    }
    // The callbacks wait until the list is complete, since they may create or destroy renderers; a
    // handle whose object is gone by then gives null. Two renderers changing on one object send it
    // two events.
    for (auto& [object, visible] : changes) {
        GameObject* go = object.get();
        if (!go) continue;
        // A copy of the list, so a callback may add or remove components during the loop.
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
