#pragma once
#include <string>

namespace Quillbase {

// The file operations of the installer. Every file lands whole under its name (see
// StagedFile); failures throw std::runtime_error naming the file.
class InstallFiles {
public:
    // Whether two paths name one file: the same file on disk, or, where one is missing,
    // the same place once made absolute and normal.
    static bool SameFile(const std::string& a, const std::string& b);
    // Copies source to target, replacing it. A copy of a file onto itself does nothing
    // (returns false): the desktop data folder is the packaged content folder itself.
    static bool Copy(const std::string& source, const std::string& target);
    static std::string ReadWhole(const std::string& path);
    static void RemoveIfExists(const std::string& path);
    // Creates the folder and every missing level above it.
    static void CreateFolder(const std::string& path);
    // Creates the folder that holds path.
    static void CreateFolderFor(const std::string& path);
    static bool IsFile(const std::string& path);
    static bool IsFolder(const std::string& path);
};

}  // namespace Quillbase
