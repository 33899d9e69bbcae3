#pragma once
#include <string>

#include "app/PlayerOptions.h"

namespace Quillbase {

// Sets the platform identity and folders the player runs with.
//
// desktop: the Windows desktop build; the application data directory is the --data folder
// (it holds ShippedContent/, which is also the data folder).
// android: the emulated Android platform; the application data directory is the package
// (--data names it, or names a content folder that is packed first, see PackageFor), the
// packaged content directory "jar:file://" + package + "!/assets", the persistent data
// directory --persistent (the data folder then lies below it).
class PlayerPlatform {
public:
    // options.data must be set. Returns false with a message for a bad folder or package.
    static bool SetUp(const PlayerOptions& options, std::string& error);
    // Where the player keeps the package it makes of a content folder: below the
    // persistent data directory, packages/NAME-HASH.apk (NAME the folder's name, HASH of
    // its absolute path, so that two folders of one name do not share a package).
    static std::string PackageFor(const std::string& contentFolder, const std::string& persistent);
    // The absolute, normal form of a path, without a trailing "/".
    static std::string Absolute(const std::string& path);
};

}  // namespace Quillbase
