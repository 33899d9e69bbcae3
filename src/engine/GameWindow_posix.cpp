// The window's display on X11 and Wayland desktops.
#include "engine/GameWindow.h"  // before Xlib, whose macros (None, ...) clash with our names

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace VellumEngine {
namespace {
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Xlib calls its I/O error handler, then the exit handler, when the server's connection
// breaks; the default ones print and end the process. These mark the window's display as
// lost instead, so that the frame loop ends the run and the logs close as usual (Xlib
// calls on a broken connection return at once from then on).
int QuietIOError(Display*) { return 0; }
void MarkLost(Display*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }
}  // namespace

bool GameWindow::DisplayAvailable(std::string& why) {
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
    why = "no display to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
}

void GameWindow::WatchDisplay() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetIOErrorHandler(QuietIOError);
    XSetIOErrorExitHandler(info.info.x11.display, MarkLost, &displayLost_);
}

}  // namespace VellumEngine
