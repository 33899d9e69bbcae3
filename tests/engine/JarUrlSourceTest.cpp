#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/url/UrlLoad.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"

using namespace VellumEngine;
namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name, content;
    bool stored = false;  // kept uncompressed instead of deflated
};

// Writes a real zip archive with libzip.
void MakeZip(const std::string& path, const std::vector<Entry>& entries) {
    // The assertions here return from MakeZip alone, and gtest allows them because it returns
    // void.
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << "zip_open " << code;
    for (const Entry& e : entries) {
        // With 0 as the last argument libzip borrows the buffer and does not free it. The bytes
        // are read when the archive is closed, so the entries have to outlive zip_close; looping
        // over copies would leave dangling pointers.
        zip_source_t* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
        zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        zip_set_file_compression(archive, zip_uint64_t(index), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

using QuillTest::Body;
using QuillTest::RandomBytes;

class JarUrlTest : public QuillTest::EngineFixture {
protected:
    static std::string JarUrl(const std::string& package, const std::string& entry) {
        return "jar:file://" + package + "!/" + entry;
    }
    std::shared_ptr<UrlLoad> Load(const std::string& url) {
        auto load = UrlLoad::Start(url);
        // EXPECT, since an ASSERT cannot be used in a function that returns a value; the load is
        // returned even when it ran out of frames.
        EXPECT_TRUE(FramesUntil([&] { return load->isDone(); })) << url << " did not complete";
        return load;
    }
    QuillTest::TempDir dir;
};

TEST_F(JarUrlTest, EntriesArriveWhole) {
    std::string package = dir / "game.apk";
    std::vector<Entry> entries = {
        {"assets/files.txt", "lua/main.lua|0123abcd|42\nlua/util.lua\n"},
        {"assets/lua/deep/nested/blob.bin", RandomBytes(300000, 3), true},
        {"assets/lua/deep/text.lua", std::string(50000, 'x') + "-- end", false},
        {"AndroidManifest.xml", "<manifest/>"},
        {"assets/empty.txt", ""},
    };
    MakeZip(package, entries);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        auto load = Load(JarUrl(package, e.name));
        EXPECT_EQ(load->error(), "");
        EXPECT_EQ(Body(*load).size(), e.content.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 random bytes; the
        // size check above gives the readable hint.
        EXPECT_TRUE(Body(*load) == e.content);
    }
}

TEST_F(JarUrlTest, FailuresSayWhatIsWrong) {
    std::string package = dir / "game.apk";
    MakeZip(package, {{"assets/a.txt", "a"}});
    std::string notZip = dir / "notes.apk";
    QuillTest::WriteFile(notZip, "this is plain text, not an archive\n");
    std::string missing = dir / "missing.apk";
    // A stored entry with one byte of its data changed after packing.
    std::string damaged = dir / "damaged.apk";
    const std::string payload(4000, 'p');
    MakeZip(damaged, {{"assets/data.bin", payload, true}});
    std::string bytes = QuillTest::ReadFile(damaged);
    // The payload can be found as it stands only because the entry is stored. Changing a byte 2000
    // into its 4000 leaves the zip headers intact, so the archive opens and the checksum alone
    // fails.
    size_t at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 2000] = 'q';
    QuillTest::WriteFile(damaged, bytes);
    struct Case {
        std::string url, error;
    } cases[] = {
        {JarUrl(missing, "assets/a.txt"), "Cannot open package " + missing + ": No such file or directory"},
        {JarUrl(notZip, "assets/a.txt"), "Cannot open package " + notZip + ": Not a zip archive"},
        {JarUrl(dir.str(), "assets/a.txt"), "Cannot open package " + dir.str() + ": it is a folder"},
        {JarUrl(package, "assets/b.txt"), "No entry assets/b.txt in package " + package},
        {JarUrl(package, "a.txt"), "No entry a.txt in package " + package},
        {JarUrl(damaged, "assets/data.bin"), "Cannot read assets/data.bin in package " + damaged + ": CRC error"},
        {"jar:file://" + package + "/assets/a.txt", "Malformed package URL (no \"!/\"): jar:file://" + package + "/assets/a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto load = Load(c.url);
        EXPECT_EQ(load->error(), c.error);
        // A failed load still has to offer a buffer, because bytes() is dereferenced here.
        EXPECT_EQ(load->bytes()->size(), 0u);
    }
}

// The package stays open between loads; each case changes the file on disk and expects
// the next load to see the change.
TEST_F(JarUrlTest, RewrittenPackageIsReadAfresh) {
    std::string package = dir / "game.apk";
    std::string scratch = dir / "scratch.apk";
    // Stored, and with texts of 13 characters both times, so that the two archives come out
    // equally long.
    MakeZip(package, {{"assets/a.txt", "first version", true}});
    ASSERT_EQ(Body(*Load(JarUrl(package, "assets/a.txt"))), "first version");
    ASSERT_EQ(Body(*Load(JarUrl(package, "assets/a.txt"))), "first version");  // from the open package

    // In place, same inode, same size: only the modification time tells.
    auto size = fs::file_size(package);
    auto mtime = fs::last_write_time(package);
    MakeZip(scratch, {{"assets/a.txt", "later version", true}});
    QuillTest::WriteFile(package, QuillTest::ReadFile(scratch));
    ASSERT_EQ(fs::file_size(package), size);
    // A quick rewrite can fall within the same timestamp tick; moving the time on by two seconds
    // makes the change visible.
    if (fs::last_write_time(package) == mtime) fs::last_write_time(package, mtime + std::chrono::seconds(2));
    EXPECT_EQ(Body(*Load(JarUrl(package, "assets/a.txt"))), "later version");

    // Replaced by another file (a new inode) of another size, with an entry more.
    MakeZip(scratch, {{"assets/a.txt", "third"}, {"assets/b.txt", "new entry"}});
    fs::rename(scratch, package);
    EXPECT_EQ(Body(*Load(JarUrl(package, "assets/a.txt"))), "third");
    EXPECT_EQ(Body(*Load(JarUrl(package, "assets/b.txt"))), "new entry");

    // Rewritten without the entry, then not a zip at all.
    MakeZip(package, {{"assets/c.txt", "c"}});
    // The archive read just before did hold b.txt, so an outdated directory would still find it.
    EXPECT_EQ(Load(JarUrl(package, "assets/b.txt"))->error(), "No entry assets/b.txt in package " + package);
    QuillTest::WriteFile(package, "broken");
    EXPECT_EQ(Load(JarUrl(package, "assets/c.txt"))->error(), "Cannot open package " + package + ": Not a zip archive");
}

TEST_F(JarUrlTest, ManyPackagesStayCorrectBeyondTheOpenLimit) {
    // More packages than are kept open, read in turns: evicted ones are opened again.
    std::vector<std::string> packages;
    for (int i = 0; i < 7; ++i) {
        packages.push_back(dir / ("p" + std::to_string(i) + ".zip"));
        // The entry has the same name in each package but its own text, so bytes from another
        // archive are noticed.
        MakeZip(packages.back(), {{"assets/id.txt", "package " + std::to_string(i)}});
    }
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < packages.size(); ++i)
            EXPECT_EQ(Body(*Load(JarUrl(packages[i], "assets/id.txt"))), "package " + std::to_string(i));
}

}  // namespace
