#include "engine/render/GlFunctions.h"

#include "engine/platform/SharedLibrary.h"

namespace VellumEngine {

GlFunctions glFunctions;

bool GlFunctions::Load(std::string& error) {
    // Opened and resolved once, kept for the life of the process: every context of the
    // process (headless or a window's) dispatches through the same library.
    static SharedLibrary* library = new SharedLibrary({"libGLESv2.so.2", "libGLESv2.so", "libGLESv2.dll"});
    static const std::string failure = [] {
        bool complete = library->loaded();
#define QB_GL_LOAD(name) complete = complete && library->Resolve(glFunctions.name, #name);
        QB_GL_FUNCTIONS(QB_GL_LOAD)
#undef QB_GL_LOAD
        if (complete) return std::string();
        glFunctions = GlFunctions();  // all or nothing
        return "the OpenGL ES library libGLESv2 could not be opened: " + library->error();
    }();
    error = failure;
    return failure.empty();
}

}  // namespace VellumEngine
