// FileLoader::DownloadFileWithProgress: the blocking transfer in 1024-byte chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "FilesFixture.h"
#include "files/FileLoader.h"

using Quillbase::FileLoader;
using QuillTest::HttpTestServer;
using QuillTest::ReadFile;
using QuillTest::WriteFile;
using QuillTest::Serve;
using QuillTest::ServedPath;
namespace fs = std::filesystem;

namespace {

// The callbacks carry distinct names (ok, fail, p), so the one text from calls->Calls() shows
// which of them ran and in what order. The text value t comes back as the second argument of each
// call.
class FileLoaderProgressTest : public QuillTest::FilesFixture {
protected:
    // The whole transfer happens inside the call: no frame runs.
    void Download(FileLoader& loader, const std::string& url, const std::string& file) {
        loader.DownloadFileWithProgress(url, file, calls->Recorder("ok"), calls->Text("t"), calls->Recorder("fail"),
                                        calls->Recorder("p"));
    }
};

// rfind with position 0 can match at the very start alone, so the rest of the text is not
// searched. An empty prefix matches any text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST_F(FileLoaderProgressTest, ReportsEachNewWholePercentageAfterTheFollowingRead) {
    // The sizes pick the ways a transfer can end against 1024-byte chunks: 2500 leaves a last
    // chunk of 452, 2048 ends exactly on a chunk, 1000 fits into one, and the empty file has none.
    Serve("p2500.bin", HttpTestServer::Pattern(2500));
    Serve("p2048.bin", HttpTestServer::Pattern(2048));
    Serve("p1000.bin", HttpTestServer::Pattern(1000));
    Serve("empty.bin", "");
    struct Case {
        const char* name;
        std::string path;
        size_t size;
        std::string calls;
    };
    const Case cases[] = {
        // Reads of 1024, 1024, 452 and 0 bytes: 40.96, 81.92, 100.
        {"2500 bytes", "/p2500.bin", 2500, "p(1, t, 41) p(1, t, 82) p(1, t, 100) ok(1, t, 1, 0)"},
        // The server sends 100 bytes at a time: each chunk is still filled to 1024.
        {"2500 bytes in short pieces", "/_/slow?size=2500&chunk=100&delay=0.002", 2500,
         "p(1, t, 41) p(1, t, 82) p(1, t, 100) ok(1, t, 1, 0)"},
        {"two whole chunks", "/p2048.bin", 2048, "p(1, t, 50) p(1, t, 100) ok(1, t, 1, 0)"},
        {"one short chunk", "/p1000.bin", 1000, "p(1, t, 100) ok(1, t, 1, 0)"},
        // Nothing to count against: no percentage until the end, then 100.
        {"no length, chunked", "/_/no-length?size=2500&mode=chunked", 2500, "p(1, t, 100) ok(1, t, 1, 0)"},
        {"no length, ended by closing", "/_/no-length?size=2500&mode=close", 2500, "p(1, t, 100) ok(1, t, 1, 0)"},
        {"empty body", "/empty.bin", 0, "p(1, t, 100) ok(1, t, 1, 0)"},
        {"after a redirect", "/_/redirect?to=/p2500.bin", 2500, "p(1, t, 41) p(1, t, 82) p(1, t, 100) ok(1, t, 1, 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls->Clear();
        // A new loader for each case, so that a progress left at 100 by the case before cannot
        // affect which percentages count as changed.
        FileLoader loader;
        // The cases share one target on purpose: the 1000-byte download follows the 2048-byte one,
        // so leftovers of the longer file would show in the content check.
        std::string target = Path("p.bin");
        Download(loader, Server().Url(c.path), target);
        // The whole text is compared, so a repeated percentage or a second ok fails the case: 2048
        // bytes must give 1024/2048 = 50, then 2048/2048 = 100, and nothing more.
        EXPECT_EQ(calls->Calls(), c.calls);
        EXPECT_EQ(ReadFile(target), HttpTestServer::Pattern(c.size));
        EXPECT_FALSE(fs::exists(target + "_tempfile")) << "the target is written directly";
        EXPECT_EQ(loader.file(), target);
        EXPECT_EQ(loader.progress(), 100);
    }
}

TEST_F(FileLoaderProgressTest, EveryFailureGoesToTheFailCallbackAndNothingIsRaised) {
    // Has to live until the loop is done: its port stays bound, and so refused, only as long as
    // the object exists.
    QuillTest::RefusingPort refusing;
    Serve("p2500.bin", HttpTestServer::Pattern(2500));
    struct Case {
        const char* name;
        std::string url, target, callsStart;
        long long fileSize;  // -1: no file was created
    };
    // Expected percentages follow from whole chunks. With 5000 of 100000 bytes sent, 1024 to 4096
    // bytes give 1, 2, 3 and 4; the remaining 904 bytes reach the file but get no report of their
    // own. With 2500 of 5000, 20.48 and 40.96 give 20 and 41, and the last 452 bytes again go
    // unreported.
    const Case cases[] = {
        {"file URL", "file://" + ServedPath("p2500.bin"), Path("f.bin"), "fail(1, t, not an http:// or https:// URL: file://", -1},
        {"404", Server().Url("/missing.bin"), Path("f.bin"), "fail(1, t, 404 Not Found)", -1},
        {"500", Server().Url("/_/status/500"), Path("f.bin"), "fail(1, t, 500 Internal Server Error)", -1},
        {"refused", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/x", Path("f.bin"), "fail(1, t, Failed to connect", -1},
        {"unresolvable", "http://quillbase-test.invalid/x", Path("f.bin"), "fail(1, t, Could not resolve host: quillbase-test.invalid)", -1},
        // A folder of the target path is a plain file: no folder can be made there.
        {"folder is a file", Server().Url("/p2500.bin"), Path("plain.txt/f.bin"), "fail(1, t, ", -1},
        // Every byte that arrived before the connection closed is written, the last short
        // chunk too, before the failure is reported; that part stays.
        {"closed mid-body", Server().Url("/_/close-mid-body?size=100000&send=5000"), Path("f.bin"),
         "p(1, t, 1) p(1, t, 2) p(1, t, 3) p(1, t, 4) fail(1, t, transfer closed", 5000},
        {"closed in the last chunk", Server().Url("/_/close-mid-body?size=5000&send=2500"), Path("f.bin"),
         "p(1, t, 20) p(1, t, 41) fail(1, t, transfer closed", 2500},
    };
    // The cases above only build path strings, so it is enough that this file exists before the
    // loop starts.
    WriteFile(Path("plain.txt"), "a file, not a folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls->Clear();
        std::error_code ignored;
        // Most cases use the same f.bin, so a file from an earlier case must not be taken for one
        // made by this case. The error_code overload keeps a failed removal from raising.
        fs::remove(c.target, ignored);
        FileLoader loader;
        EXPECT_NO_THROW(Download(loader, c.url, c.target));
        EXPECT_TRUE(StartsWith(calls->Calls(), c.callsStart)) << calls->Calls();
        // For plain.txt/f.bin exists() is simply false, since a path below a plain file counts as
        // not found. The -1 never reaches the cast to size_t.
        if (c.fileSize < 0) EXPECT_FALSE(fs::exists(c.target));
        else EXPECT_EQ(fs::file_size(c.target), size_t(c.fileSize));
    }
}

TEST_F(FileLoaderProgressTest, MissingFoldersOfTheTargetAreMade) {
    std::string url = Serve("p2500.bin", HttpTestServer::Pattern(2500));
    FileLoader loader;
    // The temporary folder is new for this test, so two levels, new and new/deeper, have to be
    // made before the file can be opened.
    Download(loader, url, Path("new/deeper/f.bin"));
    EXPECT_TRUE(StartsWith(calls->Calls(), "p(1, t, 41) p(1, t, 82) p(1, t, 100) ok(1, t, 1, 0)")) << calls->Calls();
    EXPECT_EQ(ReadFile(Path("new/deeper/f.bin")), HttpTestServer::Pattern(2500));
}

TEST_F(FileLoaderProgressTest, AProgressCallbackThatRaisesEndsTheTransferAsAFailure) {
    std::string url = Serve("p2500.bin", HttpTestServer::Pattern(2500));
    FileLoader loader;
    loader.DownloadFileWithProgress(url, Path("r.bin"), calls->Recorder("ok"), calls->Text("t"), calls->Recorder("fail"),
                                    calls->Raiser("p"));
    // The raiser logs its call before it raises, which is why p(1, t, 41) stands in the text ahead
    // of the failure it causes.
    std::string all = calls->Calls();
    EXPECT_TRUE(StartsWith(all, "p(1, t, 41) fail(1, t, ")) << all;
    // Lua's error() puts the script position in front of the message, so the text is searched for
    // instead of compared at a fixed place.
    EXPECT_NE(all.find("p failed"), std::string::npos) << all;
    EXPECT_EQ(fs::file_size(Path("r.bin")), 1024u) << "the chunk before the report was written";
}

TEST_F(FileLoaderProgressTest, ADownloadedZipIsUnpackedAfterTheSuccessReport) {
    QuillTest::WriteZip(ServedPath("pack.zip"), {{"a/b.txt", "bee"}});
    FileLoader loader(Path("unpacked"));
    Download(loader, Server().Url("/pack.zip"), Path("pack.zip"));
    // ok runs twice, for the finished transfer and then with 2 as its last argument. ends_with
    // leaves open which percentages come before 100, as they depend on the size of the archive.
    EXPECT_TRUE(calls->Calls().ends_with("p(1, t, 100) ok(1, t, 1, 0) ok(1, t, 2)")) << calls->Calls();
    EXPECT_EQ(ReadFile(Path("unpacked/a/b.txt")), "bee");
    // The loader fetched this archive itself, so it is removed after unpacking; an archive merely
    // handed to UnZip stays.
    EXPECT_FALSE(fs::exists(Path("pack.zip")));
}

TEST_F(FileLoaderProgressTest, UpdateProgressRoundsHalvesToEvenClampsAndReportsChangesOnly) {
    FileLoader loader;
    // A failed request still installs its callbacks and target.
    Download(loader, "file:///nothing", Path("x.bin"));
    // Drops the fail call that the file URL has just recorded, leaving the UpdateProgress reports
    // alone in the text.
    calls->Clear();
    // Starting at 0, 0.4 and 0.5 both round to 0 and stay silent; 1.5 gives 2, and 2.5 and 2.4
    // stay at 2; 3.5 gives 4, 40.96 gives 41. 150 is clamped to 100, so the following 100 is no
    // change, and -3 is clamped to 0. NaN brings no report and leaves the progress at 0.
    for (float p : {0.4f, 0.5f, 1.5f, 2.5f, 2.4f, 3.5f, 40.96f, 150.0f, 100.0f, -3.0f, std::nanf("")}) loader.UpdateProgress(p);
    EXPECT_EQ(calls->Calls(), "p(1, t, 2) p(1, t, 4) p(1, t, 41) p(1, t, 100) p(1, t, 0)");
    EXPECT_EQ(loader.progress(), 0);
}
