#include "engine/render/EglSurfacelessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <fmt/format.h>

#include "engine/platform/SharedLibrary.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/RasterizerThreads.h"

// The EGL functions the headless context calls, through a table filled when the first
// context is made (libEGL is not loaded before), in the way of render/GlFunctions.h.
#define QB_EGL_FUNCTIONS(X)                                                                                          \
    X(eglBindAPI) X(eglCreateContext) X(eglDestroyContext) X(eglGetError) X(eglGetProcAddress) X(eglInitialize)     \
    X(eglMakeCurrent) X(eglQueryString) X(eglTerminate)

namespace {

struct EglFunctions {
// The pointer's type is taken from the prototype in egl.h; decltype does not evaluate its operand,
// so this needs no link to libEGL.
#define QB_EGL_FIELD(name) decltype(&::name) name = nullptr;
    QB_EGL_FUNCTIONS(QB_EGL_FIELD)
#undef QB_EGL_FIELD
};

EglFunctions egl;

// Opens libEGL once and fills the table; false with the library's name and the reason.
bool LoadEgl(std::string& error) {
    static auto* library = new VellumEngine::SharedLibrary({"libEGL.so.1", "libEGL.so", "libEGL.dll"});  // kept open
    // The initialiser of a static runs once, so a failed load is remembered: later calls return
    // the same message without trying again.
    static const std::string failure = [] {
        bool complete = library->loaded();
#define QB_EGL_LOAD(name) complete = complete && library->Resolve(egl.name, #name);
        QB_EGL_FUNCTIONS(QB_EGL_LOAD)
#undef QB_EGL_LOAD
        if (complete) return std::string();
        // Entries found before the missing one are set back to null, so the table is either
        // complete or empty.
        egl = EglFunctions();
        return "the EGL library libEGL could not be opened: " + library->error();
    }();
    error = failure;
    return failure.empty();
}

}  // namespace

#define eglBindAPI(...) egl.eglBindAPI(__VA_ARGS__)
#define eglCreateContext(...) egl.eglCreateContext(__VA_ARGS__)
#define eglDestroyContext(...) egl.eglDestroyContext(__VA_ARGS__)
#define eglGetError(...) egl.eglGetError(__VA_ARGS__)
#define eglGetProcAddress(...) egl.eglGetProcAddress(__VA_ARGS__)
#define eglInitialize(...) egl.eglInitialize(__VA_ARGS__)
#define eglMakeCurrent(...) egl.eglMakeCurrent(__VA_ARGS__)
#define eglQueryString(...) egl.eglQueryString(__VA_ARGS__)
#define eglTerminate(...) egl.eglTerminate(__VA_ARGS__)

namespace VellumEngine {

std::unique_ptr<EglSurfacelessContext> EglSurfacelessContext::Create(std::string& error) {
    RasterizerThreads::ChooseForHeadless();  // read by the driver when it loads
    if (!LoadEgl(error) || !GlFunctions::Load(error)) return nullptr;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        error = "EGL has no platform displays";
        return nullptr;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        error = fmt::format("EGL's surfaceless display did not start (EGL error 0x{:x})", eglGetError());
        return nullptr;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!extensions || std::string(extensions).find("EGL_KHR_surfaceless_context") == std::string::npos || !eglBindAPI(EGL_OPENGL_ES_API)) {
        eglTerminate(display);
        error = "EGL offers no surfaceless OpenGL ES contexts";
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        error = fmt::format("no OpenGL ES 3.0 context (EGL error 0x{:x})", eglGetError());
        eglTerminate(display);
        return nullptr;
    }
    std::unique_ptr<EglSurfacelessContext> c(new EglSurfacelessContext);
    c->display_ = display;
    c->context_ = context;
    if (!c->MakeCurrent()) {
        error = fmt::format("the OpenGL ES context could not be made current (EGL error 0x{:x})", eglGetError());
        return nullptr;
    }
    c->description_ = fmt::format("{} ({})", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                                  reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return c;
}

EglSurfacelessContext::~EglSurfacelessContext() {
    if (!display_) return;
    if (previousFrame_ && MakeCurrent()) glDeleteSync(static_cast<GLsync>(previousFrame_));
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display_, context_);
    // The display stays initialised: terminating it unloads the driver, which still holds
    // memory of its own, and the next context of the process initialises the same display.
}

void EglSurfacelessContext::Present(unsigned, int, int) {
    GLsync frame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (previousFrame_) {
        auto previous = static_cast<GLsync>(previousFrame_);
        glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(previous);
    }
    previousFrame_ = frame;
}

bool EglSurfacelessContext::MakeCurrent() {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_)) == EGL_TRUE;
}

}  // namespace VellumEngine
