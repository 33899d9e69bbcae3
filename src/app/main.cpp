// quillbase: the player of a Lua-scripted game.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/PlayerOptions.h"
#include "boot/BootScenes.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Platform.h"
#include "engine/Screen.h"

#ifndef QB_VERSION
#define QB_VERSION "0"
#endif

using namespace VellumEngine;

namespace {
volatile std::sig_atomic_t pendingSignal = 0;
void OnSignal(int signal) { pendingSignal = signal; }

// Signals become frame-loop events: interrupt and terminate quit at the end of the frame,
// SIGUSR1 and SIGUSR2 pause and resume the application.
class SignalBehaviour {
public:
    static void Install() {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGUSR1, OnSignal);
        std::signal(SIGUSR2, OnSignal);
    }
    static void Poll() {
        int s = pendingSignal;
        if (!s) return;
        pendingSignal = 0;
        if (s == SIGINT || s == SIGTERM) Application::Quit(128 + s);
        else Engine::Instance().SetPaused(s == SIGUSR1);
    }
};

std::string Absolute(const std::string& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    std::string text = (ec ? std::filesystem::path(path) : abs.lexically_normal()).string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}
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
    if (options->platform != "desktop") {
        std::fprintf(stderr, "quillbase: the %s platform is not available in this build\n", options->platform.c_str());
        return 2;
    }

    std::string data = Absolute(options->data.empty() ? std::string(QB_DEFAULT_DATA_DIR) : options->data);
    std::error_code ec;
    if (!std::filesystem::is_directory(data + "/ShippedContent", ec)) {
        std::fprintf(stderr, "quillbase: %s holds no ShippedContent/ folder\n", data.c_str());
        return 2;
    }
    Platform::SetIdentity(RuntimePlatform::WindowsPlayer);
    Platform::SetDataPath(data);
    Platform::SetStreamingAssetsPath(data + "/ShippedContent");
    Platform::SetPersistentDataPath(Absolute(options->persistent.empty() ? Quillbase::PlayerOptions::DefaultPersistentDir()
                                                                         : options->persistent));
    Screen::SetResolution(options->screenWidth, options->screenHeight);
    if (options->fixedDt > 0) Engine::Instance().UseVirtualClock(options->fixedDt);

    SignalBehaviour::Install();
    Quillbase::BootScenes::Register();
    Quillbase::BootScenes::EnterInitScene();

    Engine& engine = Engine::Instance();
    int exitCode = 0;
    for (long long frame = 0; options->frames < 0 || frame < options->frames; ++frame) {
        SignalBehaviour::Poll();
        if (!engine.RunFrame()) break;
        engine.PaceFrame();
    }
    exitCode = Application::quitRequested() ? Application::exitCode() : 0;
    engine.Reset();  // behaviours see their destruction; the VM closes
    return exitCode;
}
