// quillbase: the player of a Lua-scripted game.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ApiDump.h"
#include "app/DemoScene.h"
#include "app/PlayerOptions.h"
#include "app/PlayerPlatform.h"
#include "boot/BootScenes.h"
#include "boot/StrictRun.h"
#include "boot/Util.h"
#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/Platform.h"
#include "engine/Screen.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Shader.h"
#include "log/ConsoleWindow.h"
#include "log/LogWrite.h"

#ifndef QB_VERSION
#define QB_VERSION "0"
#endif

using namespace VellumEngine;

namespace {
volatile std::sig_atomic_t pendingQuit = 0;   // the interrupt or terminate signal not yet acted on
volatile std::sig_atomic_t pendingPause = 0;  // SIGUSR1 or SIGUSR2 not yet acted on
volatile std::sig_atomic_t quitSignals = 0;

void OnSignal(int signal) {
    if (signal == SIGINT || signal == SIGTERM) {
        // A second one ends a process that does not reach the end of its frame (a script
        // in an endless loop) at once, with the log file on disk.
        const int earlier = quitSignals;
        quitSignals = earlier + 1;
        if (earlier > 0) {
            Quillbase::LogWrite::CloseForExit();
            Quillbase::ConsoleWindow::RestoreTerminalForExit();
            std::_Exit(128 + signal);
        }
        Application::NoteQuitSignal();  // transfers that block the frame stop now
        pendingQuit = signal;
    } else {
        pendingPause = signal;
    }
}

// Signals become frame-loop events: interrupt and terminate quit at the end of the frame
// (a second one ends the process at once), SIGUSR1 and SIGUSR2 pause and resume the
// application.
class SignalBehaviour {
public:
    static void Install() {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGUSR1, OnSignal);
        std::signal(SIGUSR2, OnSignal);
    }
    static void Poll() {
        if (int s = pendingQuit) {
            pendingQuit = 0;
            Application::Quit(128 + s);
        }
        if (int s = pendingPause) {
            pendingPause = 0;
            Engine::Instance().SetPaused(s == SIGUSR1);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = Quillbase::PlayerOptions::Parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "quillbase: %s\n%s", error.c_str(), Quillbase::PlayerOptions::Usage().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(Quillbase::PlayerOptions::Usage().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("quillbase %s\n", QB_VERSION);
        return 0;
    }
    if (options->dumpApi) {
        std::fputs(Quillbase::ApiDump::Text().c_str(), stdout);
        return 0;
    }
    if (options->data.empty()) options->data = QB_DEFAULT_DATA_DIR;
    if (!Quillbase::PlayerPlatform::SetUp(*options, error)) {
        std::fprintf(stderr, "quillbase: %s\n", error.c_str());
        return 2;
    }
    Screen::SetResolution(options->screenWidth, options->screenHeight);
    // Shaders come from the data folder, then the packaged content.
    Shader::SetSearchFolderSource([] { return std::vector<std::string>{Quillbase::Util::DataPath(), Platform::StreamingAssetsPath()}; });
    if (options->fixedDt > 0) Engine::Instance().UseVirtualClock(options->fixedDt);
    FrameRenderer::SetLastFrameWanted(!options->screenshot.empty());

    Quillbase::StrictRun::Enable(options->strict);
    SignalBehaviour::Install();
    Quillbase::BootScenes::Register();
    Quillbase::DemoScene::Register();
    Quillbase::BootScenes::EnterInitScene();

    Engine& engine = Engine::Instance();
    int exitCode = 0;
    for (long long frame = 0; options->frames < 0 || frame < options->frames; ++frame) {
        SignalBehaviour::Poll();
        if (!engine.RunFrame()) break;
        engine.PaceFrame();
    }
    exitCode = Application::quitRequested() ? Application::exitCode() : 0;
    if (!options->screenshot.empty()) {
        std::string shotError;
        if (!ScreenCapture::WritePNG(options->screenshot, shotError)) {
            std::fprintf(stderr, "quillbase: no screenshot: %s\n", shotError.c_str());
            if (exitCode == 0) exitCode = 1;
        }
    }
    engine.Reset();  // behaviours see their destruction; the VM closes
    GraphicsDevice::Instance().Shutdown();
    // What ended a strict run comes last, where a CI log is read first; straight to the
    // console's sink, since the game log would echo it once more.
    if (const std::string& failure = Quillbase::StrictRun::failure(); !failure.empty())
        std::fprintf(stderr, "%s%s\n", LogTypeTag(LogType::Error), failure.c_str());
    return exitCode;
}
