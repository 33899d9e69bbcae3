// The SDL functions the window calls, forwarded to the library opened on first use: SDL and
// the fifty libraries it needs cost milliseconds at every start, and only --window uses it.
#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

#include "engine/platform/LibraryTable.h"

#define QB_SDL_FUNCTIONS(X)                                                                                          \
    X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GL_CreateContext) X(SDL_GL_DeleteContext)                         \
    X(SDL_GL_GetDrawableSize) X(SDL_GL_MakeCurrent) X(SDL_GL_SetAttribute) X(SDL_GL_SetSwapInterval)                 \
    X(SDL_GL_SwapWindow) X(SDL_GetError) X(SDL_GetMouseState) X(SDL_GetWindowSize) X(SDL_GetWindowWMInfo)            \
    X(SDL_InitSubSystem) X(SDL_PollEvent) X(SDL_QuitSubSystem) X(SDL_SetHint) X(SDL_SetWindowSize)                   \
    X(SDL_SetWindowTitle)

namespace {

struct SdlApi : VellumEngine::LibraryTable {
    QB_SDL_FUNCTIONS(QB_LIBRARY_FIELD)
};

bool Fill(VellumEngine::SharedLibrary& library, SdlApi& table) {
    return true QB_SDL_FUNCTIONS(QB_LIBRARY_RESOLVE);
}

// Opened once, kept for the life of the process. A failure is the window's to report
// (SDL_GetError says why).
const SdlApi& Api() {
    return VellumEngine::OpenLibraryOnce<SdlApi>("the window library SDL2", {"libSDL2-2.0.so.0", "libSDL2.so", "SDL2.dll"},
                                                 Fill, false);
}

}  // namespace

// Without the library, each call answers as SDL does for a failure, and SDL_GetError says why.
SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    return Api().available ? Api().SDL_CreateWindow(title, x, y, w, h, flags) : nullptr;
}
void SDL_DestroyWindow(SDL_Window* window) {
    if (Api().available) Api().SDL_DestroyWindow(window);
}
SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
    return Api().available ? Api().SDL_GL_CreateContext(window) : nullptr;
}
void SDL_GL_DeleteContext(SDL_GLContext context) {
    if (Api().available) Api().SDL_GL_DeleteContext(context);
}
void SDL_GL_GetDrawableSize(SDL_Window* window, int* w, int* h) {
    if (Api().available) {
        Api().SDL_GL_GetDrawableSize(window, w, h);
        return;
    }
    if (w) *w = 0;
    if (h) *h = 0;
}
int SDL_GL_MakeCurrent(SDL_Window* window, SDL_GLContext context) {
    return Api().available ? Api().SDL_GL_MakeCurrent(window, context) : -1;
}
int SDL_GL_SetAttribute(SDL_GLattr attribute, int value) {
    return Api().available ? Api().SDL_GL_SetAttribute(attribute, value) : -1;
}
int SDL_GL_SetSwapInterval(int interval) { return Api().available ? Api().SDL_GL_SetSwapInterval(interval) : -1; }
void SDL_GL_SwapWindow(SDL_Window* window) {
    if (Api().available) Api().SDL_GL_SwapWindow(window);
}
const char* SDL_GetError() { return Api().available ? Api().SDL_GetError() : Api().error.c_str(); }
Uint32 SDL_GetMouseState(int* x, int* y) {
    if (Api().available) return Api().SDL_GetMouseState(x, y);
    if (x) *x = 0;
    if (y) *y = 0;
    return 0;
}
void SDL_GetWindowSize(SDL_Window* window, int* w, int* h) {
    if (Api().available) {
        Api().SDL_GetWindowSize(window, w, h);
        return;
    }
    if (w) *w = 0;
    if (h) *h = 0;
}
SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info) {
    return Api().available ? Api().SDL_GetWindowWMInfo(window, info) : SDL_FALSE;
}
int SDL_InitSubSystem(Uint32 flags) { return Api().available ? Api().SDL_InitSubSystem(flags) : -1; }
int SDL_PollEvent(SDL_Event* event) { return Api().available ? Api().SDL_PollEvent(event) : 0; }
void SDL_QuitSubSystem(Uint32 flags) {
    if (Api().available) Api().SDL_QuitSubSystem(flags);
}
SDL_bool SDL_SetHint(const char* name, const char* value) {
    return Api().available ? Api().SDL_SetHint(name, value) : SDL_FALSE;
}
void SDL_SetWindowSize(SDL_Window* window, int w, int h) {
    if (Api().available) Api().SDL_SetWindowSize(window, w, h);
}
void SDL_SetWindowTitle(SDL_Window* window, const char* title) {
    if (Api().available) Api().SDL_SetWindowTitle(window, title);
}
