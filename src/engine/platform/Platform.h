#pragma once
#include <string>

namespace VellumEngine {

// Platform identities, in the engine's numbering. The desktop player (Linux, and Windows
// later) is the Windows desktop build wherever a rule names that build; the player emulates
// the others (--platform).
enum class RuntimePlatform {
    OSXEditor = 0,
    WindowsPlayer = 2,
    WindowsEditor = 7,
    IPhonePlayer = 8,
    Android = 11,
    GameConsole = 25,
};

enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

// Identity, folders and network state of the platform the program runs on. The player
// sets them at start; tests set them directly.
class Platform {
public:
    static RuntimePlatform Identity();
    static void SetIdentity(RuntimePlatform identity);

    static bool IsEditor();
    static bool IsMobile();
    static bool IsConsole();
    static bool IsDesktopPlayer();

    // Writable per-application folder that survives updates.
    static std::string PersistentDataPath();
    static void SetPersistentDataPath(std::string path);
    // Application data location: the package file on Android, the bundle's data folder
    // (holding Raw/) on iOS, the project's Assets folder in the editor, the folder beside
    // the executable (holding ShippedContent/) on the desktop and consoles.
    static std::string DataPath();
    static void SetDataPath(std::string path);
    // Folder (or URL, on Android) of the packaged, read-only content.
    static std::string StreamingAssetsPath();
    static void SetStreamingAssetsPath(std::string path);
    // The process's working directory unless set (the project folder in the editor).
    static std::string WorkingDirectory();
    static void SetWorkingDirectory(std::string path);

    // Read from the machine (at most once a second, NetworkProbe) unless a value was set.
    static NetworkReachability Reachability();
    static void SetReachability(NetworkReachability reachability);
    // Forgets a value that was set: the machine's reading counts again.
    static void ReadReachabilityFromMachine();
};

}  // namespace VellumEngine
