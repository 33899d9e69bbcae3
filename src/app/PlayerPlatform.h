#pragma once
#include <string>

#include "app/PlayerOptions.h"

namespace Quillbase {

// Sets the platform identity and folders the player runs with. The persistent data
// directory is --persistent on every platform.
//
// desktop: the Windows desktop build; the application data directory is the --data folder
// (it holds ShippedContent/, which is also the data folder).
// console: a game console; folders as on the desktop.
// android: the application data directory is the package (--data names it, or names a
// content folder that is packed first, see PackageFor), the packaged content directory
// "jar:file://" + package + "!/assets".
// ios: the application data directory is the bundle's data folder (--data names it; it
// holds Raw/, the packaged content directory); a content folder holding ShippedContent/
// is given a bundle of its own (see BundleFor).
// editor, macos-editor: the application data directory is a project's Assets folder
// (--data names it; it holds ShippedContent/, the packaged content directory) and the
// working directory is the project folder; any other folder holding ShippedContent/ is
// given a project of its own (see ProjectFor).
class PlayerPlatform {
public:
    // The names --platform takes, for the usage text and its error.
    static constexpr const char* kNames = "desktop, android, ios, editor, macos-editor or console";
    static bool IsKnown(const std::string& name);

    // options.data must be set. Returns false with a message for a bad folder or package.
    static bool SetUp(const PlayerOptions& options, std::string& error);
    // Where the player keeps the package it makes of a content folder: below the
    // persistent data directory, packages/NAME-HASH.apk (NAME the folder's name, HASH of
    // its absolute path, so that two folders of one name do not share a package).
    static std::string PackageFor(const std::string& contentFolder, const std::string& persistent);
    // The bundle's data folder the player lays out for a content folder on ios:
    // PERSISTENT/bundles/NAME-HASH.app/Data, whose Raw/ links to the folder's ShippedContent/.
    static std::string BundleFor(const std::string& contentFolder, const std::string& persistent);
    // The project the player lays out for a content folder in the editor:
    // PERSISTENT/projects/NAME-HASH, whose Assets/ links to the folder.
    static std::string ProjectFor(const std::string& contentFolder, const std::string& persistent);
    // The absolute, normal form of a path, without a trailing "/".
    static std::string Absolute(const std::string& path);
};

}  // namespace Quillbase
