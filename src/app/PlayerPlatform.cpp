/*
 * Turns the parsed command line into the engine's platform identity and its data, content and
 * persistent folders. SetUp brings the paths to one form with Absolute, checks that they have the
 * shape the chosen platform needs, and for android packs a content folder into the file PackageFor
 * names. The engine's statics are written only after the checks and the packing have succeeded, so
 * a false return leaves them untouched.
 */
#include "app/PlayerPlatform.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "app/ContentPackage.h"
#include "engine/Platform.h"

namespace fs = std::filesystem;
using VellumEngine::Platform;
using VellumEngine::RuntimePlatform;

namespace Quillbase {

namespace {
// FNV-1a: stable across builds, unlike std::hash.
std::uint32_t Fnv1a(const std::string& text) {
    // The product wraps modulo 2^32, which the hash relies on. Reading the text as unsigned char
    // keeps bytes above 127 from being sign-extended, which would change the result.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}
}  // namespace

std::string PlayerPlatform::Absolute(const std::string& path) {
    std::error_code ec;
    auto abs = fs::absolute(path, ec);
    // Normalising works on the text alone and resolves no symbolic links: "/games/./a/../b/"
    // becomes "/games/b/", and the loop below trims it to "/games/b". The size test there keeps
    // the root "/" itself.
    std::string text = (ec ? fs::path(path) : abs.lexically_normal()).string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string PlayerPlatform::PackageFor(const std::string& contentFolder, const std::string& persistent) {
    const std::string folder = Absolute(contentFolder);
    // Eight hex digits and the terminator; the zero padding keeps the hash at a fixed width.
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08x", unsigned(Fnv1a(folder)));
    std::string name = fs::path(folder).filename().string();
    // The root folder "/" has no last component.
    if (name.empty()) name = "content";
    return Absolute(persistent) + "/packages/" + name + "-" + hash + ".apk";
}

bool PlayerPlatform::SetUp(const PlayerOptions& options, std::string& error) {
    const std::string data = Absolute(options.data);
    const std::string persistent =
        Absolute(options.persistent.empty() ? PlayerOptions::DefaultPersistentDir() : options.persistent);
    std::error_code ec;
    // With an error_code the test answers false instead of throwing when the path can't be
    // queried.
    const bool isFolder = fs::is_directory(data, ec);
    const bool hasContent = isFolder && fs::is_directory(data + "/ShippedContent", ec);

    if (options.platform == "android") {
        std::string package = data;
        if (isFolder) {
            if (!hasContent) {
                error = data + " is neither a package nor a folder holding ShippedContent/";
                return false;
            }
            package = PackageFor(data, persistent);
            ContentPackage::RemoveStalePacking(fs::path(package).parent_path().string());
            try {
                ContentPackage::Pack(data + "/ShippedContent", package);
            } catch (const std::exception& e) {
                error = e.what();
                return false;
            }
        } else if (!fs::is_regular_file(data, ec)) {
            error = data + ": no such package or folder";
            return false;
        }
        Platform::SetIdentity(RuntimePlatform::Android);
        Platform::SetDataPath(package);
        Platform::SetStreamingAssetsPath("jar:file://" + package + "!/assets");
    } else {
        if (!hasContent) {
            error = data + " holds no ShippedContent/ folder";
            return false;
        }
        Platform::SetIdentity(RuntimePlatform::WindowsPlayer);
        Platform::SetDataPath(data);
        Platform::SetStreamingAssetsPath(data + "/ShippedContent");
    }
    Platform::SetPersistentDataPath(persistent);
    return true;
}

}  // namespace Quillbase
