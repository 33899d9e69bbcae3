#pragma once
#include <string>
#include <utility>
#include <vector>

#include "install/GameManager.h"
#include "support/ConsoleCapture.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

namespace QuillTest {

// The three kinds of platform the installer tells apart: the desktop (the data folder is
// the packaged content folder), a platform that copies plain files into a data folder of
// its own (iOS), and Android (the content inside a package, read through URL loads).
enum class InstallPlatform { Desktop, Copying, Android };
std::string PlatformName(InstallPlatform platform);

// A zip archive's entries: a name ending in "/" is a folder entry.
using ZipEntries = std::vector<std::pair<std::string, std::string>>;
// Writes a real zip archive with libzip; stored (not deflated) when asked, so that a test
// can damage an entry's bytes in place.
void MakeZip(const std::string& path, const ZipEntries& entries, bool stored = false);

// A fresh application on the chosen platform: its packaged content, its data folder, and
// the installer created on the boot object "Driver".
class InstallFixture : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void UsePlatform(InstallPlatform platform);
    InstallPlatform platform() const { return platform_; }

    // The packaged content, made as files (packed into the package on Android at Boot).
    void Content(const std::string& relative, const std::string& bytes);
    void ContentZip(const std::string& relative, const ZipEntries& entries, bool stored = false);
    // Files already in the data folder.
    void Data(const std::string& relative, const std::string& bytes);
    void DataZip(const std::string& relative, const ZipEntries& entries, bool stored = false);
    std::string DataDir() const;      // ends in "/"
    std::string ContentFolder() const;  // where Content() writes
    std::string PackagePath() const { return dir_ / "app.apk"; }
    bool DataHas(const std::string& relative) const;
    std::string ReadData(const std::string& relative) const;
    // Temporary files of the installer left in the data folder.
    std::vector<std::string> LeftoverTemporaries() const;

    // A resource list with every line form, the files it names and the entry scripts.
    // Returns the listed names in order.
    std::vector<std::string> StandardContent();

public:
    // A main script that records the tag and, in Start, the boot object's name.
    static std::string GameLua(const std::string& tag);

protected:

    // Packs the content into the package (Android) if it changed.
    void PrepareContent();
    // Creates the installer (its first step runs inside).
    Quillbase::GameManager* Boot();
    // A new process's boot: a fresh engine and path caches, then Boot().
    Quillbase::GameManager* Reboot();
    // Runs frames until the installer's routines have ended.
    void RunInstallation(int maxFrames = 2000);
    // The script host exists and the main script's Start ran; the tag Game.lua set.
    bool ScriptsStarted() const;
    std::string StartedTag() const;

    TempDir dir_;
    InstallPlatform platform_ = InstallPlatform::Copying;
    bool contentChanged_ = true;
};

}  // namespace QuillTest
