#pragma once
#include <string>

namespace Quillbase {

// The application's constants and its few settable statics.
class AppConst {
public:
    static constexpr bool DebugMode = false;
    static constexpr int PlayerMode = 3;
    static constexpr bool LuaByteMode = false;
    static constexpr bool LuaBundleMode = true;
    static constexpr int TimerInterval = 1;
    static constexpr int GameFrameRate = 30;  // the target frame rate the installer sets
    static constexpr const char* AppName = "Quillbase";
    static constexpr const char* LuaTempDir = "Lua/";
    static constexpr const char* AppPrefix = "Quillbase_";
    static constexpr const char* ExtName = ".vellum3d";
    static constexpr const char* AssetDir = "ShippedContent";

    // The application version; replaced at boot by the SDK's answer. Names the data folder.
    static std::string Version;
    static std::string PcLuaPath, PcResPath, PcQuillbase;

    // Root of the development-time script folders: application data directory + "/Quillbase".
    static std::string FrameworkRoot();
};

}  // namespace Quillbase
