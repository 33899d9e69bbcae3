#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Vertex.h"

namespace VellumEngine {

class RenderTexture;
class Texture2D;

// The kinds of GL objects the engine makes, for the device's live counts.
enum class GlObjectKind { Texture, Framebuffer, Renderbuffer, Buffer, VertexArray, Program, Count };

// The one GL context and what every draw shares: the screen (an off-screen buffer of the
// screen's size while headless), the bound target, the full-screen quad and a stream of
// vertices for batched geometry. Main thread only. Where no context can be made, the
// device says so once on the console and stays off; every draw then does nothing.
class GraphicsDevice {
public:
    static GraphicsDevice& Instance();

    // Starts the device on first use (headless EGL unless a context was handed over).
    bool available();
    // Started and on; asking does not start it.
    bool started() const { return state_ == State::On; }
    // Uses this context instead of the headless one (a window's); call before first use.
    void UseContext(std::unique_ptr<GraphicsContext> context);
    // Stays off, for the reason given (a window that got no context); said at first use.
    void UseNoContext(std::string reason);
    // Frees the device's own GL objects, the temporary textures, the shaders and the context
    // (at the end of the process).
    void Shutdown();
    const std::string& description() const { return description_; }

    // The device's largest texture side; 16384 until the device has started (asking does
    // not start it, so that textures may be made before the first frame).
    int maxTextureSize() const;
    // Hands the finished screen to the context (a window shows it).
    void Present();
    // The screen's colour buffer, resized to the screen when that changes.
    RenderTexture& screen();

    // Binds the target (null: the screen) with the viewport covering it, or the given
    // pixel rectangle of it.
    void BindTarget(RenderTexture* target);
    void BindTarget(RenderTexture* target, const Rect& viewport);
    void ForgetBoundTarget() { boundFramebuffer_ = ~0u; }
    void Invalidate(RenderTexture& target);

    // Draws the clip-space quad (-1..1, texture coordinates 0..1 from the lower left)
    // with the program in use.
    void DrawFullScreenQuad();
    // Draws indexed triangles from client memory through the stream buffers.
    void DrawStream(const Vertex* vertices, int vertexCount, const std::uint32_t* indices, int indexCount);
    // A 1 x 1 white texture for samplers that have nothing bound.
    Texture2D& whiteTexture();

    // Creation, counted by kind; 0 while the device is off.
    unsigned NewTexture();
    unsigned NewFramebuffer();
    unsigned NewRenderbuffer();
    unsigned NewBuffer();
    unsigned NewVertexArray();
    unsigned NewProgram();
    // GL objects of a kind alive now (made and not yet deleted), for tests and benchmarks.
    long liveObjects(GlObjectKind kind) const { return live_[int(kind)]; }
    long liveObjects() const;

    // Deletion that is safe after shutdown (then the context, and the object, are gone).
    void DeleteTexture(unsigned id);
    void DeleteFramebuffer(unsigned id);
    void DeleteRenderbuffer(unsigned id);
    void DeleteBuffer(unsigned id);
    void DeleteVertexArray(unsigned id);
    void DeleteProgram(unsigned id);

    // Draw calls issued since start (for tests and benchmarks).
    std::uint64_t drawCalls() const { return drawCalls_; }
    void CountDrawCall() { ++drawCalls_; }

    // Binds the vertex layout of Vertex to the array buffer in use.
    static void SetVertexLayout();

private:
    GraphicsDevice() = default;
    bool Start();
    enum class State { NotStarted, On, Off };
    State state_ = State::NotStarted;
    std::unique_ptr<GraphicsContext> context_;
    std::string noContextReason_;
    std::string description_;
    int maxTextureSize_ = 16384;
    std::shared_ptr<RenderTexture> screen_;
    std::shared_ptr<Texture2D> white_;
    unsigned boundFramebuffer_ = ~0u;
    unsigned quadArray_ = 0, quadBuffer_ = 0;
    unsigned streamArray_ = 0, streamVertices_ = 0, streamIndices_ = 0;
    size_t streamVertexCapacity_ = 0, streamIndexCapacity_ = 0;
    std::uint64_t drawCalls_ = 0;
    long live_[int(GlObjectKind::Count)] = {};
};

}  // namespace VellumEngine
