// quillbase: the player of a Lua-scripted game.
#include <cstdio>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "app/PlayerOptions.h"
#include "app/PlayerPlatform.h"
#include "app/PlayerSignals.h"
#include "boot/BootScenes.h"
#include "boot/Util.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Platform.h"
#include "engine/Screen.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Shader.h"

#ifndef QB_VERSION
#define QB_VERSION "0"
#endif

using namespace VellumEngine;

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

    PlayerSignals::Install();
    Quillbase::BootScenes::Register();
    Quillbase::DemoScene::Register();
    Quillbase::BootScenes::EnterInitScene();

    Engine& engine = Engine::Instance();
    int exitCode = 0;
    for (long long frame = 0; options->frames < 0 || frame < options->frames; ++frame) {
        PlayerSignals::Poll();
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
    return exitCode;
}
