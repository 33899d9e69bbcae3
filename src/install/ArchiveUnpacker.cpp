#include "install/ArchiveUnpacker.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "engine/Console.h"
#include "files/ZipArchive.h"
#include "install/InstallFiles.h"
#include "install/StagedFile.h"

namespace Quillbase {

void ArchiveUnpacker::Unpack(const std::string& zipFilePath, const std::string& folder, const std::string& placeLast,
                             const std::function<void()>& whileOpen) {
    ZipArchive archive(zipFilePath);
    std::optional<StagedFile> heldBack;
    char piece[kPieceSize];
    for (std::int64_t i = 0, n = archive.size(); i < n; ++i) {
        const std::string name = archive.Name(i);
        if (!ZipArchive::IsSafeEntryName(name)) {
            VellumEngine::Console::Write(VellumEngine::LogType::Warning,
                                         "skipped the entry " + name + " of " + zipFilePath + ": it would land outside " + folder);
            continue;
        }
        const size_t slash = name.find_last_of('/');
        const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
        const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
        if (!dir.empty()) InstallFiles::CreateFolder(folder + dir);
        if (file.empty()) continue;  // a folder entry

        StagedFile out(folder + name);
        ZipArchive::Entry entry = archive.Open(i);
        for (;;) {
            size_t got = 0;
            try {
                got = entry.Read(piece, kPieceSize);
            } catch (const std::exception& e) {
                throw std::runtime_error(std::string(e.what()) + " (archive " + zipFilePath + ")");
            }
            if (got == 0) break;
            out.Write(piece, got);
        }
        if (!placeLast.empty() && std::filesystem::path(name).lexically_normal() == placeLast) {
            if (heldBack) heldBack->Commit();  // the archive holds the name twice
            heldBack.emplace(std::move(out));
        } else {
            out.Commit();
        }
    }
    if (heldBack) heldBack->Commit();
    if (whileOpen) whileOpen();
    archive.Close();
}

}  // namespace Quillbase
