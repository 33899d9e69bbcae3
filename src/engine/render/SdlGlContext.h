#pragma once
#include <memory>
#include <string>

#include "engine/render/GraphicsContext.h"

struct SDL_Window;

namespace VellumEngine {

// The GLES 3.0 context of the game window (SDL2). The renderer draws the screen into its
// own buffer as headless; Present copies that buffer into the window and swaps.
class SdlGlContext : public GraphicsContext {
public:
    // Null when the window gets no GLES 3.0 context; error then says why.
    static std::unique_ptr<SdlGlContext> Create(SDL_Window* window, std::string& error);
    ~SdlGlContext() override;

    bool MakeCurrent() override;
    void Present(unsigned screenFramebuffer, int width, int height) override;
    std::string description() const override { return description_; }

private:
    SdlGlContext() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::string description_;
};

}  // namespace VellumEngine
