#include "engine/render/SdlGlContext.h"

#include <SDL.h>

#include <fmt/format.h>

#include "engine/window/GameWindow.h"
#include "engine/platform/SharedLibrary.h"
#include "engine/render/GlFunctions.h"

namespace VellumEngine {

std::unique_ptr<SdlGlContext> SdlGlContext::Create(SDL_Window* window, std::string& error) {
    if (!GlFunctions::Load(error)) return nullptr;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        error = fmt::format("the window has no OpenGL ES 3.0 context ({})", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlGlContext> c(new SdlGlContext);
    c->window_ = window;
    c->context_ = context;
    if (!c->MakeCurrent()) {
        error = fmt::format("the window's OpenGL ES context could not be made current ({})", SDL_GetError());
        return nullptr;
    }
    // Pacing is the engine's (target frame rate or vertical sync count), as headless.
    SDL_GL_SetSwapInterval(0);
    // The driver stays loaded for the run, after the window too (SDL unloads it on close).
    SharedLibrary::KeepLoadedLibraries();
    c->description_ = fmt::format("{} ({})", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                                  reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return c;
}

SdlGlContext::~SdlGlContext() {
    GameWindow* w = GameWindow::current();
    if (context_ && !(w && w->displayLost())) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

bool SdlGlContext::MakeCurrent() { return SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0; }

void SdlGlContext::Present(unsigned screenFramebuffer, int width, int height) {
    GameWindow* w = GameWindow::current();
    if (w && w->displayLost()) return;
    int dw = 0, dh = 0;
    // Asks for the size in pixels, which on high-density displays differs from the window size.
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, screenFramebuffer);
    // Framebuffer 0 is the window's own back buffer, which the swap then shows.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Same size but for a resize not yet followed by the screen: then scaled to fit.
    glBlitFramebuffer(0, 0, width, height, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT,
                      dw == width && dh == height ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window_);
}

}  // namespace VellumEngine
