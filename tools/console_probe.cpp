// Runs engine frames with the desktop debug console on the terminal it is started in,
// the way the player's boot driver does: the console opens at start, is updated every
// frame and closes when its scene object goes. Used to try the console by hand and by
// the terminal tests (tests/log/console_tmux.py).
//
//   console_probe [--seconds S] [--samples] [--toggle-file PATH] [--quit-when-closed]
//                 [--exit-open-after FRAMES] [--last-words-at FRAME] [--crash-at FRAME KIND]
//
//   --seconds S               give up after S seconds (exit code 3); default 30
//   --samples                 log a warning, an error, an exception and an info line at start
//   --toggle-file PATH        whenever PATH appears, delete it and press Tab in the game window,
//                             in as many frames in a row as the number the file holds (default 1)
//   --quit-when-closed        quit (exit code 0) a few frames after a command closed the console
//   --exit-open-after FRAMES  end the process with exit(0) at that frame, console still open
//   --last-words-at FRAME     at that frame log "last words 1" to "last words 3" and quit (exit
//                             code 0) in the same frame
//   --crash-at FRAME KIND     at that frame end the process by a fatal signal, console still open:
//                             KIND segv (a write through a null pointer), abort (abort()) or
//                             overflow (a recursion that runs out of stack)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "log/ConsoleSwitch.h"

using namespace VellumEngine;

namespace {

struct Options {
    double seconds = 30;
    bool samples = false;
    std::string toggleFile;
    bool quitWhenClosed = false;
    long long exitOpenAfter = -1;
    long long lastWordsAt = -1;
    long long crashAt = -1;
    std::string crashKind;
};

// Recurses until the stack runs out (the condition is never false: depth only grows, and
// says so to no compiler); the volatile array keeps every frame alive.
[[gnu::noinline]] int Deeper(int depth) {
    volatile char frame[512];
    frame[depth % 512] = char(depth);
    if (depth < 0) return 0;
    return Deeper(depth + 1) + frame[0];
}

[[noreturn]] void Crash(const std::string& kind) {
    if (kind == "abort") std::abort();
    if (kind == "overflow") std::exit(Deeper(0));
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    std::abort();  // not reached
}

class ConsoleDriver : public Behaviour {
public:
    explicit ConsoleDriver(Options o) : options(std::move(o)) {}
    const Options options;

    void Awake() override {
        console_ = std::make_unique<Quillbase::ConsoleSwitch>();
        console_->Startup();
        if (options.samples) {
            Debug::LogWarning("sample warning");
            Debug::LogError("sample error");
            Debug::LogException("sample exception");
            Debug::Log("sample info");
        }
    }

    void Update() override {
        if (!options.toggleFile.empty() && std::filesystem::exists(options.toggleFile)) {
            std::ifstream file(options.toggleFile);
            int presses = 1;
            file >> presses;
            file.close();
            std::error_code ec;
            std::filesystem::remove(options.toggleFile, ec);
            pendingPresses_ += std::max(1, presses);
        }
        if (pendingPresses_ > 0) {
            --pendingPresses_;
            Input::InjectKeyDown(KeyCode::Tab);  // counts in the next frame: one press a frame
        }
        bool wasOpen = console_->isOpen();
        console_->Update();
        if (wasOpen && !console_->isOpen() && !Quillbase::ConsoleSwitch::IsShowWindow()) closedAtFrame_ = Time::frameCount();
        if (options.quitWhenClosed && closedAtFrame_ >= 0 && Time::frameCount() >= closedAtFrame_ + 5) {
            Debug::Log("console_probe: console closed");
            Application::Quit(0);
        }
        if (options.exitOpenAfter >= 0 && Time::frameCount() >= options.exitOpenAfter) std::exit(0);
        if (options.crashAt >= 0 && Time::frameCount() >= options.crashAt) Crash(options.crashKind);
        if (options.lastWordsAt >= 0 && Time::frameCount() == options.lastWordsAt) {
            for (int i = 1; i <= 3; ++i) Debug::Log("last words " + std::to_string(i));
            Application::Quit(0);
        }
        if (Time::realtimeSinceStartup() > options.seconds) {
            Debug::LogWarning("console_probe: time is up");
            Application::Quit(3);
        }
    }

    void OnDestroy() override { console_->CloseConsoleWindow(); }

private:
    std::unique_ptr<Quillbase::ConsoleSwitch> console_;
    long long closedAtFrame_ = -1;
    int pendingPresses_ = 0;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: console_probe [--seconds S] [--samples] [--toggle-file PATH] [--quit-when-closed]\n"
                 "                     [--exit-open-after FRAMES] [--last-words-at FRAME] [--crash-at FRAME KIND]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue) options.seconds = std::atof(argv[++i]);
        else if (arg == "--samples") options.samples = true;
        else if (arg == "--toggle-file" && hasValue) options.toggleFile = argv[++i];
        else if (arg == "--quit-when-closed") options.quitWhenClosed = true;
        else if (arg == "--exit-open-after" && hasValue) options.exitOpenAfter = std::atoll(argv[++i]);
        else if (arg == "--last-words-at" && hasValue) options.lastWordsAt = std::atoll(argv[++i]);
        else if (arg == "--crash-at" && i + 2 < argc) {
            options.crashAt = std::atoll(argv[++i]);
            options.crashKind = argv[++i];
        }
        else return Usage();
    }

    Application::setTargetFrameRate(60);
    GameObject* driver = GameObject::Create("Driver");
    driver->AddComponent<ConsoleDriver>(options);  // Awake runs inside: options first
    int code = Engine::Instance().Run();
    Engine::Instance().Reset();
    return code;
}
