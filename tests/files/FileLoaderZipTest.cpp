// FileLoader's extractions: UnZip (errors raised) and UnZipResource (reported to its callback).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "FilesFixture.h"
#include "files/FileLoader.h"
#include "support/ConsoleCapture.h"

using Quillbase::FileLoader;
using QuillTest::ReadFile;
using QuillTest::WriteFile;
using QuillTest::WriteZip;
namespace fs = std::filesystem;

namespace {

// Pack and ExpectUnpacked belong together: a change to the entries of one needs the same change in
// the other.
class FileLoaderZipTest : public QuillTest::FilesFixture {
protected:
    // An archive with a nested file, a top-level file and an empty folder.
    std::string Pack(const std::string& relative) {
        std::string path = Path(relative);
        // libzip does not make missing folders, so the parent has to exist before the archive is
        // written.
        fs::create_directories(fs::path(path).parent_path());
        WriteZip(path, {{"a/b/c.txt", "deep"}, {"top.txt", "top"}, {"empty/", ""}});
        return path;
    }
    void ExpectUnpacked(const std::string& folder) {
        EXPECT_EQ(ReadFile(folder + "/a/b/c.txt"), "deep");
        EXPECT_EQ(ReadFile(folder + "/top.txt"), "top");
        // The folder entry holds no file, so its extraction shows only in the folder itself.
        EXPECT_TRUE(fs::is_directory(folder + "/empty"));
    }
};

// Runs the test body with the process's working directory set to a folder.
class WorkingDirectory {
public:
    // The old directory is stored before the change, and the destructor brings it back even when
    // the test body raises. The working directory belongs to the whole process, so the object
    // should live in as small a block as possible.
    explicit WorkingDirectory(const fs::path& to) : previous_(fs::current_path()) { fs::current_path(to); }
    ~WorkingDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

}  // namespace

TEST_F(FileLoaderZipTest, UnZipRaisesForAnEmptyPathOrAMissingFile) {
    // A folder with an archive's name shows that mere existence of the path is not enough.
    fs::create_directories(Path("folder.zip"));
    struct Case {
        std::string path, message;
        bool notFound;
    };
    const Case cases[] = {
        {"", "压缩文件不能为空！", false},
        {Path("missing.zip"), "压缩文件不存在！", true},
        {Path("folder.zip"), "压缩文件不存在！", true},  // a folder is not an archive file
    };
    FileLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The handler that runs tells the two kinds of error apart: a missing file must arrive as
        // FileNotFound, while the empty path must raise a std::runtime_error that is not one.
        try {
            loader.UnZip(c.path, Path("out"));
            ADD_FAILURE() << "nothing raised";
        } catch (const FileLoader::FileNotFound& e) {
            EXPECT_TRUE(c.notFound);
            EXPECT_STREQ(e.what(), c.message.c_str());
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.notFound);
            EXPECT_STREQ(e.what(), c.message.c_str());
        }
    }
    EXPECT_FALSE(fs::exists(Path("out"))) << "nothing is made before the checks pass";
}

TEST_F(FileLoaderZipTest, UnZipWritesEveryEntryBelowItsFolderAndDeletesNothingUndownloaded) {
    FileLoader loader;
    std::string zip = Pack("src/pack.zip");
    loader.UnZip(zip, Path("out"));  // no trailing "/": one is added, the folders are made
    ExpectUnpacked(Path("out"));
    EXPECT_TRUE(fs::exists(zip)) << "the loader downloaded nothing, so nothing is deleted";

    loader.UnZip(zip);  // next to the archive
    ExpectUnpacked(Path("src"));

    // A bare file name: the working directory.
    fs::create_directories(Path("cwd"));
    fs::copy_file(zip, Path("cwd/bare.zip"));
    {
        // The block ends right after the extraction, so the checks below run in the original
        // working directory again.
        WorkingDirectory in(Path("cwd"));
        loader.UnZip("bare.zip");
    }
    ExpectUnpacked(Path("cwd"));
    EXPECT_TRUE(fs::exists(Path("cwd/bare.zip")));
}

TEST_F(FileLoaderZipTest, EntriesThatWouldLeaveTheFolderAreSkippedWithAWarning) {
    // Has to exist before UnZip runs, or the warnings would be logged with nobody collecting them.
    QuillTest::ConsoleCapture console;
    std::string absolute = Path("abs.txt");
    // Seen from box/in, ../escape.txt and a/../../climb.txt both end in box, one level too high,
    // and the absolute name ignores the folder altogether. fine/../fine.txt steps up only from
    // fine, so it stays inside as box/in/fine.txt: a ".." alone does not condemn an entry.
    WriteZip(Path("evil.zip"), {{"../escape.txt", "x"},
                                {absolute, "x"},
                                {"a/../../climb.txt", "x"},
                                {"fine/../fine.txt", "kept"},
                                {"fine/ok.txt", "kept"}});
    FileLoader loader;
    // The target lies two levels deep, so an entry that climbs one level would land in box, where
    // the checks below look for it.
    loader.UnZip(Path("evil.zip"), Path("box/in"));
    EXPECT_EQ(ReadFile(Path("box/in/fine/ok.txt")), "kept");
    EXPECT_EQ(ReadFile(Path("box/in/fine.txt")), "kept");
    EXPECT_FALSE(fs::exists(Path("box/escape.txt")));
    EXPECT_FALSE(fs::exists(Path("box/climb.txt")));
    EXPECT_FALSE(fs::exists(absolute));
    // The literals are wrapped in std::string because a braced list in a range-for needs elements
    // of one type.
    for (const std::string& name : {std::string("../escape.txt"), absolute, std::string("a/../../climb.txt")}) {
        bool warned = false;
        for (const auto& m : console.messages())
            warned |= m.type == VellumEngine::LogType::Warning && m.text.find("\"" + name + "\"") != std::string::npos;
        EXPECT_TRUE(warned) << name;
    }
    // Three refused entries, three warnings: fine/../fine.txt must not add a fourth.
    EXPECT_EQ(console.Count("skipped the entry"), 3);
}

TEST_F(FileLoaderZipTest, DamagedArchivesAreRaisedToTheCaller) {
    const std::string content(5000, 'z');
    WriteZip(Path("crc.zip"), {{"z.txt", content}});
    std::string bytes = ReadFile(Path("crc.zip"));
    // Changes one byte inside the content, which can be found because WriteZip stores it
    // uncompressed. Headers and sizes stay right, so the damage shows only when the entry is read
    // and its CRC-32 no longer fits.
    bytes[bytes.find(content) + 100] = 'Y';
    WriteFile(Path("crc.zip"), bytes);
    // Fails at the other stage: there is no zip structure here, so the archive cannot even be
    // opened.
    WriteFile(Path("garbage.zip"), "not an archive at all");
    FileLoader loader;
    for (const char* name : {"crc.zip", "garbage.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(loader.UnZip(Path(name), Path("out")), std::runtime_error);
        calls->Clear();
        EXPECT_THROW(loader.UnZipResource("copy.zip", Path(name), Path("res"), calls->Recorder("cb"), calls->Text("t")),
                     std::runtime_error);
        EXPECT_EQ(calls->Calls(), "") << "the callback hears only of missing input";
    }
}

// Covers three outcomes: missing input is reported to the callback and makes no folder, a copy is
// unpacked and then deleted or kept, and an archive already in place is unpacked without copying.
TEST_F(FileLoaderZipTest, UnZipResourceCopiesExtractsAndDeletesOrReportsMissingInput) {
    std::string source = Pack("src/res.zip");
    // A second archive for the in-place case, which deletes its input; the one in src must survive
    // for the cases that share it.
    Pack("same/res.zip");
    struct Case {
        const char* name;
        std::string fileName;
        // Absent and empty are different inputs with different messages. nullopt takes the
        // missing-file message with nothing after its colon.
        std::optional<std::string> zipFilePath;
        std::string unZipPath;
        bool needDelete;
        std::string calls;
        std::string unpackedIn;            // empty: nothing extracted
        std::vector<std::string> present;  // files there afterwards
        std::vector<std::string> absent;
    };
    // The copy goes to unZipPath plus fileName. For r2 that is r2/copy.zip, which is deleted while
    // the source stays; with needDelete false r3/copy.zip remains. An empty unZipPath means the
    // folder of the source, and same/ plus res.zip is the source itself. r2 and r3/ also show that
    // the closing slash is optional.
    const Case cases[] = {
        {"empty path", "x.zip", std::string(), Path("r1"), true, "cb(t, 2, 压缩文件路径为空！)", "", {}, {Path("r1")}},
        {"absent path", "x.zip", std::nullopt, Path("r1"), true, "cb(t, 2, 压缩文件不存在: )", "", {}, {Path("r1")}},
        {"missing file", "x.zip", Path("none.zip"), Path("r1"), true, "cb(t, 2, 压缩文件不存在: " + Path("none.zip") + ")", "", {}, {Path("r1")}},
        {"copied, unpacked, copy deleted", "copy.zip", source, Path("r2"), true, "cb(t, 1)", Path("r2"), {source}, {Path("r2/copy.zip")}},
        {"copy kept", "copy.zip", source, Path("r3/"), false, "cb(t, 1)", Path("r3"), {source, Path("r3/copy.zip")}, {}},
        {"next to the source", "copy.zip", source, "", true, "cb(t, 1)", Path("src"), {source}, {Path("src/copy.zip")}},
        // The archive is already where it would be copied: no copy, the source itself goes.
        {"in place", "res.zip", Path("same/res.zip"), Path("same/"), true, "cb(t, 1)", Path("same"), {}, {Path("same/res.zip")}},
    };
    FileLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls->Clear();
        loader.UnZipResource(c.fileName, c.zipFilePath, c.unZipPath, calls->Recorder("cb"), calls->Text("t"), c.needDelete);
        EXPECT_EQ(calls->Calls(), c.calls);
        // The missing-input cases leave unpackedIn empty; for them the absent list checks that r1
        // was not even created.
        if (!c.unpackedIn.empty()) ExpectUnpacked(c.unpackedIn);
        for (const auto& p : c.present) EXPECT_TRUE(fs::exists(p)) << p;
        for (const auto& p : c.absent) EXPECT_FALSE(fs::exists(p)) << p;
    }
    // Without a callback the reports are skipped silently.
    EXPECT_NO_THROW(loader.UnZipResource("x.zip", std::nullopt));
}
