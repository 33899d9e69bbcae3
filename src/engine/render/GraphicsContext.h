#pragma once
#include <string>

namespace VellumEngine {

// A current OpenGL ES 3.0 context for the main thread. The headless player uses EGL's
// surfaceless platform; a window brings a context of its own and shows the screen in
// Present.
class GraphicsContext {
public:
    virtual ~GraphicsContext() = default;
    virtual bool MakeCurrent() = 0;
    // Shows the finished screen; framebuffer 0 is the window's, if there is one.
    virtual void Present(unsigned /*screenFramebuffer*/, int /*width*/, int /*height*/) {}
    virtual std::string description() const = 0;
};

}  // namespace VellumEngine
