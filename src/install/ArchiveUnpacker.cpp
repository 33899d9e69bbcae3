#include "install/ArchiveUnpacker.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "engine/Console.h"
#include "engine/url/ZipLibrary.h"
#include "files/ZipArchive.h"
#include "install/InstallFiles.h"
#include "install/StagedFile.h"

namespace Quillbase {

namespace {
// Runs a read of the archive; its failure means the archive is damaged, unless the zip
// library itself is missing, which says nothing of the archive.
template <class Read>
auto ReadArchive(const std::string& zipFilePath, Read&& read) {
    try {
        return read();
    } catch (const std::exception& e) {
        // GameManager moves an archive aside on DamagedArchive, so a good one must not be blamed
        // for a missing library.
        if (!VellumEngine::ZipLibrary::Available()) throw;
        std::string message = e.what();
        if (message.find(zipFilePath) == std::string::npos) message += " (archive " + zipFilePath + ")";
        throw DamagedArchive(message);
    }
}
}  // namespace

void ArchiveUnpacker::Unpack(const std::string& zipFilePath, const std::string& folder, const std::string& placeLast,
                             const std::function<void()>& whileOpen) {
    std::optional<ZipArchive> archive;
    ReadArchive(zipFilePath, [&] { archive.emplace(zipFilePath); });
    std::optional<StagedFile> heldBack;
    char piece[kPieceSize];
    for (std::int64_t i = 0, n = archive->size(); i < n; ++i) {
        const std::string name = ReadArchive(zipFilePath, [&] { return archive->Name(i); });
        if (!ZipArchive::IsSafeEntryName(name)) {
            VellumEngine::Console::Write(VellumEngine::LogType::Warning,
                                         "skipped the entry " + name + " of " + zipFilePath + ": it would land outside " + folder);
            continue;
        }
        // gamelua/ui/Main.lua splits into gamelua/ui/ and Main.lua, while gamelua/ leaves an empty
        // file name.
        const size_t slash = name.find_last_of('/');
        const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
        const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
        if (!dir.empty()) InstallFiles::CreateFolder(folder + dir);
        if (file.empty()) continue;  // a folder entry

        StagedFile out(folder + name);
        ZipArchive::Entry entry = ReadArchive(zipFilePath, [&] { return archive->Open(i); });
        for (;;) {
            size_t got = ReadArchive(zipFilePath, [&] { return entry.Read(piece, kPieceSize); });
            if (got == 0) break;
            out.Write(piece, got);
        }
        // Normalising lets a spelling such as gamelua/./GameScene.lua match; placeLast itself must
        // be in normal form.
        if (!placeLast.empty() && std::filesystem::path(name).lexically_normal() == placeLast) {
            if (heldBack) heldBack->Commit();  // the archive holds the name twice
            heldBack.emplace(std::move(out));
        } else {
            out.Commit();
        }
    }
    // Comes before the callback, which may start scripts that need this file. An exception above
    // skips this commit, and GameManager unpacks again while the file is missing.
    if (heldBack) heldBack->Commit();
    if (whileOpen) whileOpen();
    archive->Close();
}

}  // namespace Quillbase
