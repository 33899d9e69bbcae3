#pragma once
#include <string>

#include "engine/platform/Platform.h"

namespace VellumEngine {

// The running application: quitting, frame rate and platform facts.
class Application {
public:
    // Ends the process at the end of the frame with this exit code.
    static void Quit(int exitCode = 0);
    static bool quitRequested();
    static int exitCode();
    // True from a quit request until the process ends, also while the frame that will
    // quit is still running: transfers that block the frame stop early when it is set.
    // NoteQuitSignal sets it from a signal handler (async-signal-safe).
    static bool quitPending();
    static void NoteQuitSignal();

    // Frames per second to pace to; -1 (or 0) runs unpaced. Ignored while vSyncCount > 0.
    static int targetFrameRate();
    static void setTargetFrameRate(int fps);

    static RuntimePlatform platform() { return Platform::Identity(); }
    static bool isEditor() { return Platform::IsEditor(); }
    static bool isMobilePlatform() { return Platform::IsMobile(); }
    static bool isConsolePlatform() { return Platform::IsConsole(); }
    static std::string persistentDataPath() { return Platform::PersistentDataPath(); }
    static std::string dataPath() { return Platform::DataPath(); }
    static std::string streamingAssetsPath() { return Platform::StreamingAssetsPath(); }
    static NetworkReachability internetReachability() { return Platform::Reachability(); }
    static std::string version();
    static void setVersion(std::string version);
    // The game's name, shown in the window's title with the version; the player starts
    // it as its own name and a script may set it.
    static std::string productName();
    static void setProductName(std::string name);

    static bool isPaused();

private:
    friend class Engine;
    friend class QualitySettings;
    static void ClearQuitPending();  // Engine::Reset
    struct State {
        bool quit = false;
        int exitCode = 0;
        int targetFrameRate = -1;
        int vSyncCount = 1;
        bool paused = false;
        std::string version = "1.0";
        std::string productName;
    };
    static State& state();
};

// Vertical sync: frames wait for that many display refreshes (the headless display runs
// at 60 Hz); 0 leaves pacing to the target frame rate.
class QualitySettings {
public:
    static int vSyncCount();
    static void setVSyncCount(int count);
    static constexpr int kDisplayRefreshRate = 60;
};

}  // namespace VellumEngine
