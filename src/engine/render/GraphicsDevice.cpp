#include "engine/render/GraphicsDevice.h"

#include <algorithm>
#include <cstddef>

#include "engine/Console.h"
#include "engine/Screen.h"
#include "engine/render/EglSurfacelessContext.h"
#include "engine/render/GlFunctions.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/TemporaryTexturePool.h"
#include "engine/render/Texture2D.h"

namespace VellumEngine {

GraphicsDevice& GraphicsDevice::Instance() {
    static GraphicsDevice device;
    return device;
}

bool GraphicsDevice::available() {
    if (state_ == State::NotStarted) {
        state_ = State::On;  // while starting, the device's own objects are made through it
        if (!Start()) state_ = State::Off;
    }
    return state_ == State::On;
}

void GraphicsDevice::UseContext(std::unique_ptr<GraphicsContext> context) {
    Shutdown();
    // Set after Shutdown, which drops the old context and clears any reason for having none. The
    // new one is made current at the next available().
    context_ = std::move(context);
}

void GraphicsDevice::UseNoContext(std::string reason) {
    Shutdown();
    noContextReason_ = std::move(reason);
}

bool GraphicsDevice::Start() {
    std::string error = noContextReason_;
    if (!context_ && error.empty()) context_ = EglSurfacelessContext::Create(error);
    if (!context_ || !context_->MakeCurrent()) {
        if (error.empty()) error = "the graphics context could not be made current";
        Console::Write(LogType::Warning, "Rendering is off: " + error);
        context_.reset();
        return false;
    }
    description_ = context_->description();
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);

    // The full-screen quad: a triangle strip in clip space.
    const float quad[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
    quadArray_ = NewVertexArray();
    glBindVertexArray(quadArray_);
    quadBuffer_ = NewBuffer();
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glVertexAttrib4f(2, 1, 1, 1, 1);
    glVertexAttrib3f(3, 0, 0, -1);

    streamArray_ = NewVertexArray();
    glBindVertexArray(streamArray_);
    streamVertices_ = NewBuffer();
    streamIndices_ = NewBuffer();
    glBindBuffer(GL_ARRAY_BUFFER, streamVertices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices_);
    SetVertexLayout();
    glBindVertexArray(0);
    return true;
}

void GraphicsDevice::SetVertexLayout() {
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
}

void GraphicsDevice::Shutdown() {
    if (state_ == State::On) {
        TemporaryTexturePool::Instance().Clear();
        Shader::ClearCache();
        screen_.reset();
        white_.reset();
        for (unsigned a : {quadArray_, streamArray_}) DeleteVertexArray(a);
        for (unsigned b : {quadBuffer_, streamVertices_, streamIndices_}) DeleteBuffer(b);
        glFinish();
    }
    quadArray_ = quadBuffer_ = streamArray_ = streamVertices_ = streamIndices_ = 0;
    streamVertexCapacity_ = streamIndexCapacity_ = 0;
    boundFramebuffer_ = ~0u;
    context_.reset();  // what is still alive goes with the context
    for (long& n : live_) n = 0;
    noContextReason_.clear();
    state_ = State::NotStarted;
}

void GraphicsDevice::Present() {
    // Asks state_ and not available(), so presenting does not start the device.
    if (state_ != State::On) return;
    RenderTexture& s = screen();
    context_->Present(s.framebuffer(), s.width(), s.height());
    // The context may have bound a framebuffer of its own while presenting.
    ForgetBoundTarget();
}

int GraphicsDevice::maxTextureSize() const { return maxTextureSize_; }

RenderTexture& GraphicsDevice::screen() {
    // A zero size is raised to 1, since a render target needs at least one pixel each way. Don't
    // keep the returned reference across a size change.
    int w = std::max(1, Screen::width()), h = std::max(1, Screen::height());
    if (!screen_ || screen_->width() != w || screen_->height() != h) {
        if (screen_) screen_->Release();
        screen_ = std::make_shared<RenderTexture>(w, h, 24);
        screen_->setName("Screen");
    }
    return *screen_;
}

void GraphicsDevice::BindTarget(RenderTexture* target) {
    RenderTexture& t = target ? *target : screen();
    BindTarget(&t, Rect{0, 0, float(t.width()), float(t.height())});
}

void GraphicsDevice::BindTarget(RenderTexture* target, const Rect& viewport) {
    if (!available()) return;
    RenderTexture& t = target ? *target : screen();
    t.MarkDrawn();
    unsigned fb = t.framebuffer();
    if (fb != boundFramebuffer_) {
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        boundFramebuffer_ = fb;
    }
    glViewport(int(viewport.x), int(viewport.y), int(viewport.width), int(viewport.height));
}

void GraphicsDevice::Invalidate(RenderTexture& target) {
    if (!available()) return;
    const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    boundFramebuffer_ = target.framebuffer();
    // Depth is named only if the target has it; what is named has undefined contents afterwards.
    glInvalidateFramebuffer(GL_FRAMEBUFFER, target.depth() > 0 ? 2 : 1, attachments);
}

void GraphicsDevice::DrawFullScreenQuad() {
    if (!available()) return;
    glBindVertexArray(quadArray_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++drawCalls_;
}

void GraphicsDevice::DrawStream(const Vertex* vertices, int vertexCount, const std::uint32_t* indices, int indexCount) {
    if (!available() || vertexCount <= 0 || indexCount <= 0) return;
    glBindVertexArray(streamArray_);
    size_t vbytes = size_t(vertexCount) * sizeof(Vertex), ibytes = size_t(indexCount) * sizeof(std::uint32_t);
    glBindBuffer(GL_ARRAY_BUFFER, streamVertices_);
    // Grows at least twofold: from 1000 bytes, a need of 1200 gives 2000, so slowly growing meshes
    // do not reallocate on each draw.
    if (vbytes > streamVertexCapacity_) {
        streamVertexCapacity_ = std::max(vbytes, streamVertexCapacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(streamVertexCapacity_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vbytes), vertices);
    if (ibytes > streamIndexCapacity_) {
        streamIndexCapacity_ = std::max(ibytes, streamIndexCapacity_ * 2);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(streamIndexCapacity_), nullptr, GL_STREAM_DRAW);
    }
    // Goes to streamIndices_, through the vertex array bound above.
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ibytes), indices);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    ++drawCalls_;
}

Texture2D& GraphicsDevice::whiteTexture() {
    if (!white_) {
        white_ = std::make_shared<Texture2D>(1, 1);
        white_->SetPixel(0, 0, Color{1, 1, 1, 1});
        white_->setName("White");
    }
    return *white_;
}

namespace {
template <typename Gen>
unsigned Made(bool on, long& count, Gen gen) {
    if (!on) return 0;
    unsigned id = gen();
    if (id) ++count;
    return id;
}
}  // namespace

unsigned GraphicsDevice::NewTexture() {
    return Made(available(), live_[int(GlObjectKind::Texture)], [] {
        GLuint id = 0;
        glGenTextures(1, &id);
        return id;
    });
}
unsigned GraphicsDevice::NewFramebuffer() {
    return Made(available(), live_[int(GlObjectKind::Framebuffer)], [] {
        GLuint id = 0;
        glGenFramebuffers(1, &id);
        return id;
    });
}
unsigned GraphicsDevice::NewRenderbuffer() {
    return Made(available(), live_[int(GlObjectKind::Renderbuffer)], [] {
        GLuint id = 0;
        glGenRenderbuffers(1, &id);
        return id;
    });
}
unsigned GraphicsDevice::NewBuffer() {
    return Made(available(), live_[int(GlObjectKind::Buffer)], [] {
        GLuint id = 0;
        glGenBuffers(1, &id);
        return id;
    });
}
unsigned GraphicsDevice::NewVertexArray() {
    return Made(available(), live_[int(GlObjectKind::VertexArray)], [] {
        GLuint id = 0;
        glGenVertexArrays(1, &id);
        return id;
    });
}
unsigned GraphicsDevice::NewProgram() {
    return Made(available(), live_[int(GlObjectKind::Program)], [] { return glCreateProgram(); });
}

long GraphicsDevice::liveObjects() const {
    long all = 0;
    for (long n : live_) all += n;
    return all;
}

void GraphicsDevice::DeleteTexture(unsigned id) {
    if (state_ != State::On || !id) return;
    glDeleteTextures(1, &id);
    --live_[int(GlObjectKind::Texture)];
}
void GraphicsDevice::DeleteFramebuffer(unsigned id) {
    if (state_ != State::On || !id) return;
    if (boundFramebuffer_ == id) ForgetBoundTarget();
    glDeleteFramebuffers(1, &id);
    --live_[int(GlObjectKind::Framebuffer)];
}
void GraphicsDevice::DeleteRenderbuffer(unsigned id) {
    if (state_ != State::On || !id) return;
    glDeleteRenderbuffers(1, &id);
    --live_[int(GlObjectKind::Renderbuffer)];
}
void GraphicsDevice::DeleteBuffer(unsigned id) {
    if (state_ != State::On || !id) return;
    glDeleteBuffers(1, &id);
    --live_[int(GlObjectKind::Buffer)];
}
void GraphicsDevice::DeleteVertexArray(unsigned id) {
    if (state_ != State::On || !id) return;
    glDeleteVertexArrays(1, &id);
    --live_[int(GlObjectKind::VertexArray)];
}
void GraphicsDevice::DeleteProgram(unsigned id) {
    if (state_ != State::On || !id) return;
    glDeleteProgram(id);
    --live_[int(GlObjectKind::Program)];
}

}  // namespace VellumEngine
