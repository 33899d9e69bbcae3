// UnLuaZip on its own: entry order and names, folders, the default folder, and archives
// that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>

#include "InstallFixture.h"
#include "install/ArchiveUnpacker.h"
#include "script/LuaManager.h"

using namespace QuillTest;
namespace fs = std::filesystem;

namespace {

// These tests unpack archives through UnLuaZip of an installer that has already booted. Each
// archive is made in the temporary folder, away from the data folder, so the installer's own files
// stay as they were.
class UnLuaZipTest : public InstallFixture {
protected:
    // An installer on a complete data folder: its own boot installs nothing.
    Quillbase::GameManager* Installer() {
        // The data folder has to be complete before Boot(), because the installer's first step
        // already runs inside it.
        Data("lua/main.lua", "");
        Data("files.txt", "lua/main.lua\n");
        for (const char* name : Quillbase::GameManager::kEntryScripts) Data(name, GameLua("installed"));
        Quillbase::GameManager* installer = Boot();
        // The scripts have started without a single frame being run, so every test here begins
        // with a live script host.
        EXPECT_TRUE(ScriptsStarted());
        return installer;
    }
};

// Four of the six entries must be skipped with a warning each, and the two good ones must still be
// unpacked after them.
TEST_F(UnLuaZipTest, EntriesThatWouldLandOutsideTheFolderAreSkippedAndNamed) {
    auto* installer = Installer();
    const std::string target = dir_ / "unpacked/";
    // This absolute name lies inside the test's own temporary folder, so a file wrongly written
    // there is found by the checks below.
    const std::string absolute = dir_ / "absolute.txt";
    // Seen from unpacked/, "a/../../climbed.txt" goes down one level and up two and lands beside
    // the folder, while "ok/../inside.txt" goes down one and up one and stays inside. The resolved
    // path decides, not the mere presence of "..".
    const ZipEntries entries = {{"../escaped.txt", "x"},
                                {absolute, "x"},
                                {"a/../../climbed.txt", "x"},
                                {"C:/drive.txt", "x"},
                                {"ok/../inside.txt", "kept"},
                                {"plain.txt", "kept too"}};
    MakeZip(dir_ / "entries.zip", entries);
    ConsoleCapture console;
    installer->UnLuaZip(dir_ / "entries.zip", target);
    for (const char* outside : {"escaped.txt", "climbed.txt", "absolute.txt"}) EXPECT_FALSE(fs::exists(dir_ / outside)) << outside;
    // Where "C:" is an ordinary folder name, unpacking the drive entry would have made a folder of
    // that name in the target.
    EXPECT_FALSE(fs::exists(target + "C:"));
    EXPECT_EQ(ReadFile(target + "inside.txt"), "kept");
    EXPECT_EQ(ReadFile(target + "plain.txt"), "kept too");
    int warnings = 0;
    // rfind with position 0 tests for a prefix, and the resulting bool adds 0 or 1.
    for (const auto& m : console.messages()) warnings += m.type == VellumEngine::LogType::Warning && m.text.rfind("skipped the entry ", 0) == 0;
    EXPECT_EQ(warnings, 4);
    for (const std::string& name : {std::string("../escaped.txt"), absolute, std::string("a/../../climbed.txt"), std::string("C:/drive.txt")})
        EXPECT_EQ(console.Count("skipped the entry " + name + " of "), 1) << name;
}

TEST_F(UnLuaZipTest, TheFolderDefaultsToTheArchivesOwnAndGetsItsSlash) {
    auto* installer = Installer();
    MakeZip(dir_ / "drop/pack.zip", {{"sub/file.txt", "one"}});
    // Without a folder argument "sub/file.txt" lands in drop/, beside the archive. The archive has
    // no entry for sub/, so the folder must be made from the file's name.
    installer->UnLuaZip(dir_ / "drop/pack.zip");
    EXPECT_EQ(ReadFile(dir_ / "drop/sub/file.txt"), "one");
    installer->UnLuaZip(dir_ / "drop/pack.zip", dir_ / "new/levels/below");  // no "/": added; missing levels made
    EXPECT_EQ(ReadFile(dir_ / "new/levels/below/sub/file.txt"), "one");
}

TEST_F(UnLuaZipTest, LaterEntriesReplaceEarlierFilesAndAScriptHostStartsWhenNoneIsRunning) {
    auto* installer = Installer();
    Quillbase::LuaManager* before = Quillbase::LuaManager::instance.get();
    // The old text is longer than "first" and "second", so a file overwritten without being cut
    // short would show its old tail.
    WriteFile(dir_ / "out/same.txt", "an old file, longer than what replaces it");
    MakeZip(dir_ / "twice.zip", {{"same.txt", "first"}, {"./same.txt", "second"}});  // one file, two names
    installer->UnLuaZip(dir_ / "twice.zip", dir_ / "out/");
    EXPECT_EQ(ReadFile(dir_ / "out/same.txt"), "second");
    EXPECT_EQ(Quillbase::LuaManager::instance.get(), before) << "the running script host stays the only one";

    // Once that host has closed its VM, the unpacking starts a new one.
    before->Close();
    // The old text is put back because "second" is already there from the first call, and the next
    // check would pass even if nothing were unpacked.
    WriteFile(dir_ / "out/same.txt", "an old file, longer than what replaces it");
    installer->UnLuaZip(dir_ / "twice.zip", dir_ / "out/");
    EXPECT_EQ(ReadFile(dir_ / "out/same.txt"), "second");
    EXPECT_NE(Quillbase::LuaManager::instance.get(), before);
    EXPECT_TRUE(ScriptsStarted());
}

TEST_F(UnLuaZipTest, ArchivesThatCannotBeReadThrowNamingThem) {
    auto* installer = Installer();
    WriteFile(dir_ / "text.zip", "not an archive at all");
    for (const std::string& bad : {dir_ / "missing.zip", dir_ / "text.zip"}) {
        try {
            installer->UnLuaZip(bad, dir_ / "out/");
            // Reached only when nothing was thrown; an exception of another type passes the catch
            // and fails the test by itself.
            ADD_FAILURE() << "no failure for " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
    // The target folder may have been made, but nothing may be in it. The && also keeps is_empty,
    // which throws for a missing path, from being called on one.
    EXPECT_FALSE(fs::exists(dir_ / "out") && !fs::is_empty(dir_ / "out"));
}

// Entries of exactly one piece, of several pieces and a byte, and of none come out whole:
// the piece loop neither drops the tail nor repeats a piece.
TEST(ArchiveUnpackerTest, EntriesAroundThePieceSizeComeOutWhole) {
    const size_t piece = Quillbase::ArchiveUnpacker::kPieceSize;
    TempDir dir;
    std::string data;
    // The bytes repeat every 251, a prime, so neighbouring pieces differ unless the piece size is
    // a multiple of 251, and a repeated piece shows in the comparison.
    for (size_t i = 0; i < piece * 3 + 1; ++i) data += char(i % 251);
    MakeZip(dir / "p.zip", {{"exact.bin", data.substr(0, piece)}, {"odd.bin", data}, {"empty.bin", ""}});
    int calls = 0;
    Quillbase::ArchiveUnpacker::Unpack(dir / "p.zip", dir.str() + "/", "", [&] { ++calls; });
    // Three entries and several pieces give one call: the callback runs once for the archive.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ReadFile(dir / "exact.bin"), data.substr(0, piece));
    EXPECT_EQ(ReadFile(dir / "odd.bin"), data);
    EXPECT_EQ(ReadFile(dir / "empty.bin"), "");
}

}  // namespace
