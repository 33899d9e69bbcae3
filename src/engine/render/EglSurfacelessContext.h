#pragma once
#include <memory>
#include <string>

#include "engine/render/GraphicsContext.h"

namespace VellumEngine {

// A GLES 3.0 context without any surface, on EGL's surfaceless platform (Mesa's llvmpipe
// when there is no GPU): everything renders into framebuffer objects.
class EglSurfacelessContext : public GraphicsContext {
public:
    // Null when no context can be made; error then says why.
    static std::unique_ptr<EglSurfacelessContext> Create(std::string& error);
    ~EglSurfacelessContext() override;

    bool MakeCurrent() override;
    // Ends the frame as a buffer swap would: nothing shows it, but without an end the
    // driver keeps queueing frames' commands. A fence marks this frame; the wait on the
    // previous frame's keeps at most one frame in flight.
    void Present(unsigned screenFramebuffer, int width, int height) override;
    std::string description() const override { return description_; }

private:
    EglSurfacelessContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
    void* previousFrame_ = nullptr;  // the fence after the last presented frame
    std::string description_;
};

}  // namespace VellumEngine
