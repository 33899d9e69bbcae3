#pragma once
#include <string>

namespace Quillbase {

// An application package as an Android device has it: a zip file with the packaged
// content below "assets/". The player makes one from a content folder to rehearse a
// device's first run on the desktop.
class ContentPackage {
public:
    // Packs every file below shippedContent into package as "assets/" + its relative path
    // (sorted, deflated; no folder entries). The package is written under a temporary name
    // and replaces an older one only when complete. Throws std::runtime_error.
    static void Pack(const std::string& shippedContent, const std::string& package);

    // Removes what killed runs left in the package's folder: temporary files of a packing
    // (any package name + "." + six characters) untouched for kStaleAfter. Younger ones may
    // belong to a player packing right now. Returns how many went.
    static int RemoveStalePacking(const std::string& packageFolder);
    static constexpr int kStaleAfterSeconds = 60;
};

}  // namespace Quillbase
