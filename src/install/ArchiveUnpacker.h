#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "install/DamagedArchive.h"

namespace Quillbase {

// Unpacks a zip archive into a folder: entries in stored order, each moved in pieces of
// 2048 bytes into a file that lands whole under its name (StagedFile). Entries whose
// names are absolute or climb out of the folder are skipped with a console warning.
class ArchiveUnpacker {
public:
    static constexpr size_t kPieceSize = 2048;

    // folder ends in "/". The entry named placeLast (when the archive has it) is put in
    // place after every other entry, so that its presence means the whole archive is
    // there. whileOpen runs after the last entry, before the archive is closed. Failures
    // throw std::runtime_error naming the archive or the file; DamagedArchive when the
    // archive cannot be read.
    static void Unpack(const std::string& zipFilePath, const std::string& folder, const std::string& placeLast = "",
                       const std::function<void()>& whileOpen = {});
};

}  // namespace Quillbase
