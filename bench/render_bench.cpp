// The renderer against raw GLES in the same run, on the same context (headless llvmpipe):
//   - BlurBackground on a 1280 x 720 camera per frame, against the same six passes issued
//     by hand (ratio at most 1.2), and against a scalar CPU 4-tap blur of the same sizes;
//   - a camera drawing 1000 sprites per frame, against a raw loop that builds the same
//     quads and draws them (ratio at most 1.5);
//   - CaptureCamera of 1280 x 720, against a raw clear and glReadPixels of that size.
// Every GL iteration ends with glFinish, so that the GPU's work is in the time; runs are
// interleaved at random.

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderSource.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "fx/BlurBackground.h"
#include "fx/ScreenShot.h"

using namespace VellumEngine;

namespace {
// Times the engine's blur effect, sprite drawing and camera capture against hand-written GL or CPU
// code doing comparable work at one fixed size. The engine benchmarks build a scene through
// MakeCamera, render it in the loop and reset the engine afterwards, so that their objects don't
// reach the next benchmark. The raw ones make their own programs, targets and buffers on the same
// context, then call ForgetBoundTarget on the engine's device. Main sets the screen size and
// shader folder before it asks for the device, runs the benchmarks interleaved, and shuts the
// device down last.
constexpr int W = 1280, H = 720;
const std::string kShaders = std::string(QB_SOURCE_DIR) + "/content/ShippedContent/shaders/";

// ---- raw GLES helpers: programs, framebuffers and a quad, with nothing of the engine ----

GLuint RawProgram(const std::string& file) {
    std::ifstream in(kShaders + file);
    std::stringstream text;
    text << in.rdbuf();
    ShaderSource src = ShaderSource::Parse(text.str());  // only to split the file's stages
    auto stage = [](GLenum kind, const std::string& code) {
        GLuint s = glCreateShader(kind);
        const char* c = code.c_str();
        glShaderSource(s, 1, &c, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint p = glCreateProgram();
    glAttachShader(p, stage(GL_VERTEX_SHADER, src.passes[0].vertex));
    glAttachShader(p, stage(GL_FRAGMENT_SHADER, src.passes[0].fragment));
    // Attribute locations take effect at link time, so they are bound before glLinkProgram. They
    // have to match the indices RawQuad sets up.
    glBindAttribLocation(p, 0, "qb_Position");
    glBindAttribLocation(p, 1, "qb_TexCoord");
    glBindAttribLocation(p, 2, "qb_Color");
    glLinkProgram(p);
    glUseProgram(p);
    // The quad's corners are already clip coordinates from -1 to 1, so the matrix must leave them
    // alone. glUniform calls act on the program in use, hence glUseProgram first.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(p, "qb_MatrixMVP"), 1, GL_FALSE, identity);
    glUniform1i(glGetUniformLocation(p, "_MainTex"), 0);
    return p;
}

// An RGBA8 colour texture in a framebuffer, with a depth and stencil buffer on request. The
// constructor leaves the new framebuffer and texture bound. There is no destructor, so the GL
// names outlive the struct unless the user deletes them, as the readback loop does on each round.
struct RawTarget {
    GLuint fb = 0, tex = 0, depth = 0;
    int w = 0, h = 0;
    RawTarget(int width, int height, bool withDepth) : w(width), h(height) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping makes blur taps that fall outside the picture repeat the edge pixel; the
        // default, repeat, would bring in colour from the opposite side.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        if (withDepth) {
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
    }
};

// Makes a full-target quad for a four-vertex triangle strip, ordered bottom left, bottom right,
// top left, top right. A vertex is five floats, 20 bytes, with the texture coordinate after the 12
// bytes of position.
GLuint RawQuad() {
    const float quad[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
    GLuint vao, vbo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
    // Attribute 2 has no array, so the shader reads this constant white for every vertex. The
    // value belongs to the context and not to the vertex array object.
    glVertexAttrib4f(2, 1, 1, 1, 1);
    return vao;
}

Camera* MakeCamera() {
    GameObject* go = GameObject::Create("Camera");
    go->transform()->setPosition({0, 0, -10});
    auto* c = go->AddComponent<Camera>();
    c->orthographic = true;
    // Half the view's height in world units: 720 / 200 = 3.6, so 7.2 units cover 720 pixels and
    // one unit is 100 pixels. The raw sprite loop computes the same size for its projection.
    c->orthographicSize = H / 200.0f;
    c->clearFlags = CameraClearFlags::SolidColor;
    return c;
}

// ---- BlurBackground ----

void BM_BlurBackground1280x720(benchmark::State& state) {
    Camera* camera = MakeCamera();
    auto* blur = camera->gameObject()->AddComponent<Quillbase::BlurBackground>();
    blur->Init(Shader::Find("Fx/SampleCopy"), Shader::Find("Fx/DiagonalBlur"), Shader::Find("Fx/BlendColor"));
    // The same spread as sr in the raw passes and in the CPU blur; the three have to change
    // together to stay comparable.
    blur->_SpreadRange = 3;
    for (auto _ : state) {
        camera->Render();
        glFinish();
    }
    Engine::Instance().Reset();
}

// The effect's chain by hand: the cleared scene is blurred down to 320 x 180 twice along opposite
// diagonals, tinted, copied up to 640 x 360, blurred there, and blurred once more onto the screen
// target. t1 is used twice, first as the blur's result and then as the tint's, which works because
// the tint reads t2.
void BM_RawGLESBlurPasses1280x720(benchmark::State& state) {
    GLuint blur = RawProgram("Fx/DiagonalBlur.shader"), blend = RawProgram("Fx/BlendColor.shader"),
           copy = RawProgram("Fx/SampleCopy.shader");
    GLint offset = glGetUniformLocation(blur, "_Offset");
    GLint colour = glGetUniformLocation(blend, "_Color"), alpha = glGetUniformLocation(blend, "_NewAlpha");
    RawTarget scene(W, H, true), screen(W, H, true), t1(320, 180, false), t2(320, 180, false), t3(640, 360, false),
        t4(640, 360, false);
    GLuint quad = RawQuad();
    const GLenum colourAttachment = GL_COLOR_ATTACHMENT0;
    // The discard hints where the effect gives them: before every pass but the last.
    auto pass = [&](const RawTarget& from, const RawTarget& to, GLuint program) {
        glBindFramebuffer(GL_FRAMEBUFFER, to.fb);
        glViewport(0, 0, to.w, to.h);
        // The quad overwrites the whole target, so its old contents need not be kept. The screen
        // is recognised by address, which is why the lambda takes its targets by reference: a copy
        // would never compare equal.
        if (&to != &screen) glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &colourAttachment);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, from.tex);
        glBindVertexArray(quad);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    const float sr = 3;
    // Depth testing and blending are context state that another benchmark may have left on, so
    // they are set here and not assumed.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, scene.fb);
        glViewport(0, 0, W, H);
        glClearColor(0.19f, 0.3f, 0.47f, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(blur);
        // The horizontal part is scaled by height over width so that the step is a true diagonal
        // in pixels. With sr = 3, the vertical offset is 0.006, or 1.08 pixels of 180, and the
        // horizontal one is 0.003375, also 1.08 pixels of 320. The 640 x 360 steps halve the
        // fractions and arrive at 1.08 pixels again.
        glUniform4f(offset, (sr / 500) / 320 * 180, sr / 500, 0, 0);
        pass(scene, t1, blur);
        glUniform4f(offset, (-sr / 500) / 320 * 180, sr / 500, 0, 0);
        pass(t1, t2, blur);
        glUseProgram(blend);
        glUniform4f(colour, 0, 0, 0, 0.5f);
        glUniform1f(alpha, 1);
        pass(t2, t1, blend);
        pass(t1, t3, copy);
        // The copy pass left another program in use, and glUniform4f would set the offset on that
        // one.
        glUseProgram(blur);
        glUniform4f(offset, (-sr / 1000) / 640 * 360, sr / 1000, 0, 0);
        pass(t3, t4, blur);
        glUniform4f(offset, (sr / 1000) / 640 * 360, sr / 1000, 0, 0);
        pass(t4, screen, blur);
        glFinish();
    }
    // The passes bound framebuffers directly through GL, without going through the device. Runs
    // are interleaved, so an engine benchmark can come next on this context.
    GraphicsDevice::Instance().ForgetBoundTarget();
}

// The same steps on the CPU, one channel byte at a time: four nearest taps a pixel along
// the step's offset, a tint, a copy.
struct Image {
    int w, h;
    std::vector<std::uint8_t> px;
    Image(int width, int height) : w(width), h(height), px(size_t(w) * size_t(h) * 4, 128) {}
};
// Fills `to` by averaging four nearest pixels of `from` around each position. Positions and
// offsets are fractions of the image, so the two sizes may differ and the same call scales up or
// down. `from` and `to` must be different images, since pixels are written while others are still
// to be read.
void CpuBlur(const Image& from, Image& to, float ox, float oy) {
    for (int y = 0; y < to.h; ++y)
        for (int x = 0; x < to.w; ++x) {
            float u = (x + 0.5f) / float(to.w), v = (y + 0.5f) / float(to.h);
            unsigned sum[4] = {0, 0, 0, 0};
            for (float k : {-1.5f, -0.5f, 0.5f, 1.5f}) {
                // Taps beyond the border are clamped to the edge pixel, like the GL textures. In
                // the top row of a 180-high target, v is 0.00278; with k = -1.5 and oy = 0.006 the
                // tap lands at -4.48 in a 720-high source, which becomes row 0.
                int sx = std::clamp(int((u + k * ox) * float(from.w)), 0, from.w - 1);
                int sy = std::clamp(int((v + k * oy) * float(from.h)), 0, from.h - 1);
                const std::uint8_t* s = &from.px[(size_t(sy) * size_t(from.w) + size_t(sx)) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += s[c];
            }
            std::uint8_t* d = &to.px[(size_t(y) * size_t(to.w) + size_t(x)) * 4];
            // Four bytes add up to at most 1020, so the average fits a byte again; the division
            // drops the remainder.
            for (int c = 0; c < 4; ++c) d[c] = std::uint8_t(sum[c] / 4);
        }
}
void BM_CpuFourTapBlur1280x720(benchmark::State& state) {
    Image scene(W, H), t1(320, 180), t2(320, 180), t3(640, 360), t4(640, 360), out(W, H);
    const float sr = 3;
    for (auto _ : state) {
        CpuBlur(scene, t1, (sr / 500) / 320 * 180, sr / 500);
        CpuBlur(t1, t2, (-sr / 500) / 320 * 180, sr / 500);
        for (size_t i = 0; i < t1.px.size(); i += 4)  // tint halfway to black, alpha 1
            t1.px[i] = t2.px[i] / 2, t1.px[i + 1] = t2.px[i + 1] / 2, t1.px[i + 2] = t2.px[i + 2] / 2, t1.px[i + 3] = 255;
        // With zero offsets the four taps read the same pixel and their average is that pixel, so
        // this is a plain nearest-neighbour copy up to 640 x 360, though it still pays for four
        // reads.
        CpuBlur(t1, t3, 0, 0);
        CpuBlur(t3, t4, (-sr / 1000) / 640 * 360, sr / 1000);
        CpuBlur(t4, out, (sr / 1000) / 640 * 360, sr / 1000);
        benchmark::DoNotOptimize(out.px.data());
    }
}

// ---- 1000 sprites ----

constexpr int kSprites = 1000;
// Lays the sprites out in 25 rows of 40. The last, i = 999, is column 39 of row 24, at about (5.7,
// 3.18). With half a sprite, 0.16, added, that is still inside the view's half extents of 6.4 by
// 3.6, so none is cut off. The spacing of 0.3 by 0.27 is less than the sprite's 0.32, so
// neighbours overlap and blend.
Vector3 SpritePosition(int i) { return {-6 + float(i % 40) * 0.3f, -3.3f + float(i / 40) * 0.27f, 0}; }

void BM_Camera1000Sprites(benchmark::State& state) {
    Camera* camera = MakeCamera();
    auto texture = std::make_shared<Texture2D>(32, 32);
    for (int i = 0; i < 32 * 32; ++i) texture->SetPixel(i % 32, i / 32, Color{float(i % 32) / 31, 0.5f, 1, 1});
    auto sprite = Sprite::Create(texture, Rect{0, 0, 32, 32}, Vector2{0.5f, 0.5f});
    for (int i = 0; i < kSprites; ++i) {
        GameObject* go = GameObject::Create("Sprite");
        go->transform()->setPosition(SpritePosition(i));
        // The sprites share one Sprite and so one texture, as the raw loop draws its quads with a
        // single texture bound.
        go->AddComponent<SpriteRenderer>()->sprite = sprite;
    }
    for (auto _ : state) {
        camera->Render();
        glFinish();
    }
    Engine::Instance().Reset();  // destruction now: no frame runs here to do it later
}

void BM_RawGLESLoop1000Quads(benchmark::State& state) {
    // The built-in sprite shader's program, compiled by hand from its source.
    const char* vs =
        "#version 300 es\nin vec3 qb_Position;\nin vec2 qb_TexCoord;\nin vec4 qb_Color;\nuniform mat4 qb_MatrixMVP;\n"
        "out vec2 uv;\nout vec4 color;\nvoid main() { uv = qb_TexCoord; color = qb_Color; gl_Position = qb_MatrixMVP * vec4(qb_Position, 1.0); }\n";
    const char* fs =
        "#version 300 es\nprecision mediump float;\nuniform sampler2D _MainTex;\nin vec2 uv;\nin vec4 color;\nout vec4 fragColor;\n"
        "void main() { fragColor = texture(_MainTex, uv) * color; }\n";
    GLuint p = glCreateProgram();
    for (auto [kind, code] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &code, nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
    }
    glBindAttribLocation(p, 0, "qb_Position");
    glBindAttribLocation(p, 1, "qb_TexCoord");
    glBindAttribLocation(p, 2, "qb_Color");
    glLinkProgram(p);
    RawTarget screen(W, H, true);
    std::vector<std::uint32_t> pixels(32 * 32, 0xffff8040u);
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Needed because the default minification filter reads mipmaps, and this texture has level 0
    // alone: it would count as incomplete and sample as black. Magnification is linear by default.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GLuint vao, vbo, ibo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    // Both buffers are bound while the vertex array object is current and before the layout is
    // set: the object records the element buffer, and an attribute pointer refers to whichever
    // array buffer is bound when it is made.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    GraphicsDevice::SetVertexLayout();
    std::vector<Vertex> vertices(kSprites * 4);
    std::vector<std::uint32_t> indices;
    // Two triangles a quad, sharing the diagonal from corner 0 to corner 2. Quad 2 owns vertices 8
    // to 11 and gets 8, 9, 10, 8, 10, 11. The pattern never changes, so it is uploaded once.
    for (std::uint32_t i = 0; i < kSprites; ++i)
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(i * 4 + k);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    // Reserves the storage without data; the loop then refills it in place with glBufferSubData,
    // which must not write past this size.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
    // Rebuilds the view of MakeCamera's camera at z = -10. The inverse takes a sprite at z = 0 to
    // z = 10, and the flip then makes it -10, because GL looks down the negative z axis. The flip
    // has to stand on the left to be applied last.
    Matrix4x4 view = Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::TRS({0, 0, -10}, {}, {1, 1, 1}).RigidInverse();
    const float a = float(W) / H, size = H / 200.0f;
    Matrix4x4 mvp = Matrix4x4::Ortho(-size * a, size * a, -size, size, 0.3f, 1000) * view;
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "qb_MatrixMVP"), 1, GL_FALSE, mvp.m);
    glEnable(GL_BLEND);
    // Colour is mixed by source alpha, but alpha itself takes a source factor of one, so the
    // target's alpha builds up coverage instead of being multiplied by itself.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, screen.fb);
        glViewport(0, 0, W, H);
        glClearColor(0.19f, 0.3f, 0.47f, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Each quad placed from its object's transform, as a renderer must.
        for (int i = 0; i < kSprites; ++i) {
            Matrix4x4 world = Matrix4x4::TRS(SpritePosition(i), {}, {1, 1, 1});
            // Corners 0.16 either side of the centre give a 0.32 quad, which at 100 pixels a unit
            // is 32 pixels: one texel of the 32 x 32 texture a pixel. They run counterclockwise
            // from the bottom left, as the index pattern expects.
            const Vector3 local[4] = {{-0.16f, -0.16f, 0}, {0.16f, -0.16f, 0}, {0.16f, 0.16f, 0}, {-0.16f, 0.16f, 0}};
            const Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; ++k) vertices[size_t(i * 4 + k)] = Vertex{world.MultiplyPoint(local[k]), uv[k], {1, 1, 1, 1}, {0, 0, -1}};
        }
        glBindVertexArray(vao);
        // The vertex array object does not restore the array buffer binding, so the upload's
        // target is bound separately.
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex);
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
        glFinish();
    }
    GraphicsDevice::Instance().ForgetBoundTarget();
}

// ---- CaptureCamera ----

void BM_CaptureCamera1280x720(benchmark::State& state) {
    Camera* camera = MakeCamera();
    Console::SetDefaultSinkEnabled(false);  // its size line, every call
    for (auto _ : state) benchmark::DoNotOptimize(Quillbase::ScreenShot::CaptureCamera(camera));
    Console::SetDefaultSinkEnabled(true);
    Engine::Instance().Reset();
}

void BM_RawGLESClearAndReadPixels1280x720(benchmark::State& state) {
    // Four bytes a pixel make each row a multiple of four, so GL's default pack alignment adds no
    // padding and this size is exact.
    std::vector<std::uint8_t> pixels(size_t(W) * H * 4);
    for (auto _ : state) {
        // Made and deleted inside the loop, so the cost of creating a target is part of the
        // figure. No glFinish follows, because glReadPixels into client memory returns once the
        // pixels are there, which needs the clear to be done.
        RawTarget target(W, H, false);
        glBindFramebuffer(GL_FRAMEBUFFER, target.fb);
        glViewport(0, 0, W, H);
        glClear(GL_COLOR_BUFFER_BIT);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glDeleteFramebuffers(1, &target.fb);
        glDeleteTextures(1, &target.tex);
        benchmark::DoNotOptimize(pixels.data());
    }
    GraphicsDevice::Instance().ForgetBoundTarget();
}

// Wall time is used because rendering can run on threads other than the one issuing the calls,
// whose CPU time would miss it. It also adds "/real_time" to the names, which the pairs in main
// have to include.
BENCHMARK(BM_BlurBackground1280x720)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawGLESBlurPasses1280x720)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CpuFourTapBlur1280x720)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Camera1000Sprites)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawGLESLoop1000Quads)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureCamera1280x720)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawGLESClearAndReadPixels1280x720)->UseRealTime()->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    Screen::SetResolution(W, H);
    Shader::SetSearchFolders({std::string(QB_SOURCE_DIR) + "/content/ShippedContent"});
    if (!GraphicsDevice::Instance().available()) {
        std::fprintf(stderr, "no GL context: the render benchmarks need Mesa's llvmpipe\n");
        return 1;
    }
    // The renderer's runs and their baselines interleaved: the GPU's share of a shared
    // machine drifts, and a drift should not fall on one side of a ratio.
    int result = QuillBench::RunWithRatios(
        argc, argv,
        {{"BM_BlurBackground1280x720/real_time", "BM_RawGLESBlurPasses1280x720/real_time", 1.2},
         {"BM_CpuFourTapBlur1280x720/real_time", "BM_BlurBackground1280x720/real_time", 0},
         {"BM_Camera1000Sprites/real_time", "BM_RawGLESLoop1000Quads/real_time", 1.5},
         {"BM_CaptureCamera1280x720/real_time", "BM_RawGLESClearAndReadPixels1280x720/real_time", 0}},
        QuillBench::Order::Interleaved);
    GraphicsDevice::Instance().Shutdown();
    return result;
}
