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
    std::string description() const override { return description_; }

private:
    EglSurfacelessContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string description_;
};

}  // namespace VellumEngine
