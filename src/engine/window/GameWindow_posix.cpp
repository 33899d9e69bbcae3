// The window's display on X11 and Wayland desktops.
#include "engine/window/GameWindow.h"  // before Xlib, whose macros (None, ...) clash with our names

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "engine/Console.h"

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
// A request on a drawable that the going server has already dropped fails before the
// connection does (GLXBadDrawable from a buffer swap): Xlib's default handler for such an
// error would end the process at once, before the run can end as above. The error itself
// is said once on the console.
int NoteProtocolError(Display*, XErrorEvent* error) {
    static bool said = false;
    if (!said) {
        said = true;
        Console::Write(LogType::Warning, "The window's display refused a request (X error " +
                                             std::to_string(int(error->error_code)) + "); the game goes on.");
    }
    return 0;
}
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
    XSetErrorHandler(NoteProtocolError);
    XSetIOErrorExitHandler(info.info.x11.display, MarkLost, &displayLost_);
}

}  // namespace VellumEngine
