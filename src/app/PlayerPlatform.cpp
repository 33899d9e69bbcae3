#include "app/PlayerPlatform.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "app/ContentPackage.h"
#include "engine/platform/Platform.h"

namespace fs = std::filesystem;
using VellumEngine::Platform;
using VellumEngine::RuntimePlatform;

namespace Quillbase {

namespace {
// FNV-1a: stable across builds, unlike std::hash.
std::uint32_t Fnv1a(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// NAME-HASH of a folder: its name and a hash of its absolute path.
std::string StagingName(const std::string& folder) {
    const std::string absolute = PlayerPlatform::Absolute(folder);
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08x", unsigned(Fnv1a(absolute)));
    std::string name = fs::path(absolute).filename().string();
    if (name.empty()) name = "content";
    return name + "-" + hash;
}

// Makes `link` a symbolic link to the folder `target`, replacing an older link; a second
// player starting at the same time may have made the same link first.
bool LinkFolder(const std::string& target, const std::string& link, std::string& error) {
    std::error_code ec;
    fs::create_directories(fs::path(link).parent_path(), ec);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (fs::is_symlink(fs::symlink_status(link, ec))) {
            if (fs::read_symlink(link, ec) == fs::path(target)) return true;
            fs::remove(link, ec);
        } else if (fs::exists(fs::symlink_status(link, ec))) {
            error = link + " is in the way: the player keeps a link to " + target + " there";
            return false;
        }
        fs::create_directory_symlink(target, link, ec);
        if (!ec) return true;
    }
    error = "cannot link " + link + " to " + target + ": " + ec.message();
    return false;
}

bool HasFolder(const std::string& folder, const std::string& child) {
    std::error_code ec;
    return fs::is_directory(folder + "/" + child, ec);
}
}  // namespace

bool PlayerPlatform::IsKnown(const std::string& name) {
    for (const char* known : {"desktop", "android", "ios", "editor", "macos-editor", "console"})
        if (name == known) return true;
    return false;
}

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
    return Absolute(persistent) + "/packages/" + StagingName(contentFolder) + ".apk";
}

std::string PlayerPlatform::BundleFor(const std::string& contentFolder, const std::string& persistent) {
    return Absolute(persistent) + "/bundles/" + StagingName(contentFolder) + ".app/Data";
}

std::string PlayerPlatform::ProjectFor(const std::string& contentFolder, const std::string& persistent) {
    return Absolute(persistent) + "/projects/" + StagingName(contentFolder);
}

bool PlayerPlatform::SetUp(const PlayerOptions& options, std::string& error) {
    const std::string data = Absolute(options.data);
    const std::string persistent =
        Absolute(options.persistent.empty() ? PlayerOptions::DefaultPersistentDir() : options.persistent);
    std::error_code ec;
    const bool isFolder = fs::is_directory(data, ec);
    const bool hasContent = isFolder && HasFolder(data, "ShippedContent");
    const std::string& platform = options.platform;

    if (platform == "android") {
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
    } else if (platform == "ios") {
        std::string bundleData = data;
        if (!isFolder || !HasFolder(data, "Raw")) {
            if (!hasContent) {
                error = data + " is neither a bundle's data folder holding Raw/ nor a folder holding ShippedContent/";
                return false;
            }
            bundleData = BundleFor(data, persistent);
            if (!LinkFolder(data + "/ShippedContent", bundleData + "/Raw", error)) return false;
        }
        Platform::SetIdentity(RuntimePlatform::IPhonePlayer);
        Platform::SetDataPath(bundleData);
        Platform::SetStreamingAssetsPath(bundleData + "/Raw");
    } else if (platform == "editor" || platform == "macos-editor") {
        std::string assets = data;
        if (!isFolder || fs::path(data).filename() != "Assets") {
            if (!hasContent) {
                error = data + " is neither a project's Assets folder nor a folder holding ShippedContent/";
                return false;
            }
            assets = ProjectFor(data, persistent) + "/Assets";
            if (!LinkFolder(data, assets, error)) return false;
        }
        Platform::SetIdentity(platform == "editor" ? RuntimePlatform::WindowsEditor : RuntimePlatform::OSXEditor);
        Platform::SetDataPath(assets);
        Platform::SetStreamingAssetsPath(assets + "/ShippedContent");
        Platform::SetWorkingDirectory(fs::path(assets).parent_path().string());
    } else {
        if (!hasContent) {
            error = data + " holds no ShippedContent/ folder";
            return false;
        }
        Platform::SetIdentity(platform == "console" ? RuntimePlatform::GameConsole : RuntimePlatform::WindowsPlayer);
        Platform::SetDataPath(data);
        Platform::SetStreamingAssetsPath(data + "/ShippedContent");
    }
    if (!Platform::IsEditor()) Platform::SetWorkingDirectory("");
    Platform::SetPersistentDataPath(persistent);
    return true;
}

}  // namespace Quillbase
