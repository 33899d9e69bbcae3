// The Xlib calls the window makes to notice a display that goes away, forwarded to the
// libX11 that SDL has opened by then (the same library, so the same connection), rather
// than linking Xlib into every run.
#include <X11/Xlib.h>

#include "engine/platform/SharedLibrary.h"

namespace {
VellumEngine::SharedLibrary& Xlib() {
    static auto* library = new VellumEngine::SharedLibrary({"libX11.so.6", "libX11.so"});  // kept open
    return *library;
}
template <class F>
F Function(const char* name) {
    F function = nullptr;
    Xlib().Resolve(function, name);
    return function;
}
}  // namespace

XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler) {
    static auto set = Function<decltype(&::XSetIOErrorHandler)>("XSetIOErrorHandler");
    return set ? set(handler) : nullptr;
}

void XSetIOErrorExitHandler(Display* display, XIOErrorExitHandler handler, void* data) {
    static auto set = Function<decltype(&::XSetIOErrorExitHandler)>("XSetIOErrorExitHandler");
    if (set) set(display, handler, data);
}

XErrorHandler XSetErrorHandler(XErrorHandler handler) {
    static auto set = Function<decltype(&::XSetErrorHandler)>("XSetErrorHandler");
    return set ? set(handler) : nullptr;
}
