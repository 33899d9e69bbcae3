#pragma once
#include <functional>
#include <string>

#include "engine/Behaviour.h"

namespace Quillbase {

// The content installer. On creation it asks the SDK bridge for the application version
// (which names the data folder), installs what the data folder lacks — by unpacking the
// script archive "lua.zip" found there, or by copying the resources listed in "files.txt"
// and the three entry scripts from the content location — and then starts the script
// host. Work already done is found by existence tests and skipped. On Android the content
// lies inside the package and is read through URL loads. The installation runs as routines
// that install at most one file a frame, so the loading screen keeps being drawn.
//
// Every file lands whole under its name, and "files.txt" only after the last listed file,
// so a process killed during an installation leaves a data folder that the next start
// completes. A failure ends the installation with a console error naming the file; the
// script host is then not started. A damaged "lua.zip" in a data folder of its own is
// moved aside to "lua.zip.damaged" first, so that the next start does not fail on it again.
class GameManager : public VellumEngine::Behaviour {
public:
    static constexpr const char* kEntryScripts[] = {"gamelua/Game.lua", "gamelua/GameScene.lua", "gamelua/GameConfig.lua"};

    void Awake() override;

    // Resources, unless "lua/" and "files.txt" are in the data folder; then the entry scripts.
    void CheckExtractResource();
    // The entry scripts that are missing; then the script host.
    void CheckExtractGameLua();
    // The script host at once when "gamelua/GameScene.lua" is in the data folder, else the
    // data folder's "lua.zip" unpacked into it.
    void UnZipResource();
    // Unpacks the archive into unZipDir (empty: the archive's own folder), then starts the
    // script host while the archive is still open. Failures throw.
    void UnLuaZip(const std::string& zipFilePath, const std::string& unZipDir = "");
    // Adds the script host to this scene object and starts it, unless a host with its VM
    // is there already.
    void OnResourceInited();

private:
    VellumEngine::Routine OnExtractCodeZip();
    VellumEngine::Routine OnExtractResource();
    VellumEngine::Routine OnExtractGameLua();
    // Runs one step of an installation routine; a failure is written to the console as an
    // error and ends the routine (false).
    static bool Attempt(const std::function<void()>& step);
    bool HasLiveScriptHost() const;
    // Moves a data folder's damaged "lua.zip" to "lua.zip.damaged", so that the next start
    // installs from the packaged content; not where the archive is the packaged one.
    static void SetAsideDamagedArchive(const std::string& archive);
};

}  // namespace Quillbase
