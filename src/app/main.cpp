// quillbase: the player of a Lua-scripted game.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ApiDump.h"
#include "app/DemoScene.h"
#include "app/PlayerOptions.h"
#include "app/PlayerPlatform.h"
#include "app/PlayerSignals.h"
#include "boot/AppConst.h"
#include "boot/BootScenes.h"
#include "engine/StrictRun.h"
#include "lua/ModuleReloader.h"
#include "boot/Util.h"
#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/window/GameWindow.h"
#include "engine/platform/Platform.h"
#include "engine/Screen.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Shader.h"
#include "log/ConsoleWindow.h"
#include "log/LogWrite.h"

#ifndef QB_VERSION
// Used when the build defines no version; it has to be a string literal, since it is printed with
// %s.
#define QB_VERSION "0"
#endif

using namespace VellumEngine;

namespace {
// The window's title: the game's name and version (the version the installer learns).
// The game's name (Application.productName, which a script may set) and its version.
std::string WindowTitle() { return Application::productName() + " " + Quillbase::AppConst::Version; }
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
    if (!options->screenshot.empty()) options->screenshot = Quillbase::PlayerPlatform::Absolute(options->screenshot);
    if (!Quillbase::PlayerPlatform::SetUp(*options, error)) {
        std::fprintf(stderr, "quillbase: %s\n", error.c_str());
        return 2;
    }
    // The editor runs in the project folder.
    if (Platform::IsEditor()) {
        std::error_code ec;
        std::filesystem::current_path(Platform::WorkingDirectory(), ec);
        if (ec) {
            std::fprintf(stderr, "quillbase: cannot enter the project folder %s: %s\n", Platform::WorkingDirectory().c_str(),
                         ec.message().c_str());
            return 2;
        }
    }
    Screen::SetResolution(options->screenWidth, options->screenHeight);
    Application::setProductName(Quillbase::AppConst::AppName);
    std::unique_ptr<GameWindow> window;
    if (options->window) {
        window = GameWindow::Open(WindowTitle(), options->screenWidth, options->screenHeight, error);
        if (!window) {
            std::fprintf(stderr, "quillbase: %s\n", error.c_str());
            return 2;
        }
        // The renderer draws into the window's context; without one it is off, as headless.
        if (auto context = window->CreateContext(error)) GraphicsDevice::Instance().UseContext(std::move(context));
        else GraphicsDevice::Instance().UseNoContext(error);
    }
    // Shaders come from the data folder, then the packaged content.
    Shader::SetSearchFolderSource([] { return std::vector<std::string>{Quillbase::Util::DataPath(), Platform::StreamingAssetsPath()}; });
    if (options->fixedDt > 0) Engine::Instance().UseVirtualClock(options->fixedDt);
    FrameRenderer::SetLastFrameWanted(!options->screenshot.empty());
    // Headless, a frame is drawn when its picture is wanted; a window shows every frame.
    FrameRenderer::SetDrawEveryFrame(options->window || options->drawEveryFrame);

    VellumEngine::StrictRun::Enable(options->strict);
    if (options->watch) {
        if (options->platform == "desktop") QuillLua::ModuleReloader::SetWatching(true);
        else std::fprintf(stderr, "quillbase: --watch reloads scripts on the desktop platform only; ignored\n");
    }
    PlayerSignals::Install();
    Quillbase::BootScenes::Register();
    Quillbase::DemoScene::Register();
    Quillbase::BootScenes::EnterInitScene();

    Engine& engine = Engine::Instance();
    int exitCode = 0;
    std::string title = WindowTitle();
    for (long long frame = 0; options->frames < 0 || frame < options->frames; ++frame) {
        PlayerSignals::Poll();
        if (!options->screenshot.empty() && frame + 1 == options->frames) FrameRenderer::WantPicture();  // the last one
        if (!engine.RunFrame()) break;
        if (window && title != WindowTitle()) {
            title = WindowTitle();
            window->SetTitle(title);
        }
        engine.PaceFrame();
    }
    exitCode = Application::quitRequested() ? Application::exitCode() : 0;
    // A script that quit earlier in the frame in which a strict run failed does not hide it.
    if (!VellumEngine::StrictRun::failure().empty()) exitCode = VellumEngine::StrictRun::kExitCode;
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
    Console::FlushRepeats();
    if (!VellumEngine::StrictRun::failure().empty())
        std::fprintf(stderr, "%s%s\n", LogTypeTag(LogType::Error), VellumEngine::StrictRun::failureLine().c_str());
    if (window && window->displayLost() && exitCode == 0) exitCode = 1;
    window.reset();
    return exitCode;
}
