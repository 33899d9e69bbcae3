#pragma once
#include <optional>
#include <string>
#include <vector>

namespace Quillbase {

// The player's command line.
struct PlayerOptions {
    std::string data;        // application data directory (or package, on android)
    std::string platform = "desktop";
    std::string persistent;  // persistent data directory
    long long frames = -1;   // stop after that many frames (exit 0)
    double fixedDt = 0;      // virtual clock frame time, 0 = real time
    int screenWidth = 1280, screenHeight = 720;
    bool window = false;     // show the game in a window; headless without it
    bool drawEveryFrame = false;  // headless: draw every frame, not only those whose picture is wanted
    std::string screenshot;  // PNG of the last frame's screen, written when the run ends
    bool watch = false;      // desktop: reload changed Lua modules in place
    bool strict = false;     // end with exit code 1 at the first failure a game would live with
    bool dumpApi = false;    // print the script API and exit
    bool help = false, version = false;

    // Parses argv; on a bad option returns nothing and fills error.
    static std::optional<PlayerOptions> Parse(const std::vector<std::string>& args, std::string& error);
    static std::string Usage();
    // The default persistent folder: $XDG_DATA_HOME/quillbase, else ~/.local/share/quillbase.
    static std::string DefaultPersistentDir();
};

}  // namespace Quillbase
