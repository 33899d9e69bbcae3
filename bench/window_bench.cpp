// Presenting a 1280 x 720 frame in the game window (under an Xvfb of its own) against the
// headless frame of the same scene. Both end with glFinish, so that each counts the
// drawing it started; the window adds the copy into the window and the swap.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/window/GameWindow.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/MeshRenderer.h"

using namespace VellumEngine;

namespace {
// Xvfb on a display number of its own; empty name when it does not start.
struct Xvfb {
    pid_t pid = -1;
    std::string name;
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with the benchmark, however it ends
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name = ":" + number;
    }
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A camera over a background colour and a turning cube, at 1280 x 720.
void BuildScene() {
    Engine::Instance().Reset();
    Screen::SetResolution(1280, 720);
    GameObject* eye = Engine::Instance().CreateGameObject("Cam");
    Camera* cam = eye->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color{0.1f, 0.2f, 0.4f, 1};
    eye->transform()->setPosition({0, 0, -4});
    GameObject* cube = MeshRenderer::CreatePrimitive(PrimitiveType::Cube);
    cube->transform()->setLocalEulerAngles({30, 45, 0});
}

void Frames(benchmark::State& state) {
    BuildScene();
    for (int i = 0; i < 5; ++i) Engine::Instance().RunFrame();  // shaders compiled, buffers made
    for (auto _ : state) {
        Engine::Instance().RunFrame();
        glFinish();
    }
    Engine::Instance().Reset();
}

void BM_HeadlessFrame(benchmark::State& state) {
    GraphicsDevice::Instance().UseContext(nullptr);  // the surfaceless EGL context
    if (!GraphicsDevice::Instance().available()) return state.SkipWithError("no GL context");
    Frames(state);
    GraphicsDevice::Instance().Shutdown();
}

void BM_WindowFrame(benchmark::State& state) {
    Xvfb xvfb;
    if (xvfb.name.empty()) return state.SkipWithError("Xvfb did not start (tools/install-deps.sh installs xvfb)");
    setenv("DISPLAY", xvfb.name.c_str(), 1);
    std::string error;
    auto window = GameWindow::Open("Quillbase window benchmark", 1280, 720, error);
    if (!window) return state.SkipWithError(error.c_str());
    auto context = window->CreateContext(error);
    if (!context) return state.SkipWithError(error.c_str());
    GraphicsDevice::Instance().UseContext(std::move(context));
    Frames(state);
    GraphicsDevice::Instance().Shutdown();
    window.reset();
    unsetenv("DISPLAY");
}

BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QuillBench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double headless = reporter.Time("BM_HeadlessFrame/repeats:5"), windowed = reporter.Time("BM_WindowFrame/repeats:5");
    std::printf("\n");
    QuillBench::PrintFigure("1280x720 frame: window / headless", windowed, headless, 0, "ns");
    if (headless > 0 && windowed > 0) std::printf("presenting in the window adds %.3f ms per frame\n", (windowed - headless) / 1e6);
    benchmark::Shutdown();
    return 0;
}
