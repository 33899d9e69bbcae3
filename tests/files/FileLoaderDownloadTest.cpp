// FileLoader's routines: the download through the URL loader and the text load.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "FilesFixture.h"
#include "engine/GameObject.h"
#include "files/FileLoader.h"
#include "support/ConsoleCapture.h"

using Quillbase::FileLoader;
using QuillTest::HttpTestServer;
using QuillTest::ReadFile;
using QuillTest::Serve;
using QuillTest::ServedPath;
using QuillTest::WriteFile;
namespace fs = std::filesystem;

namespace {

// Downloads run as routines on runner, so results arrive only while frames pass. Each callback is
// recorded in calls as text, in order: "ok(1, t, 1, 2500)" is the stored report with the byte
// count, "ok(1, t, 2)" the report that an archive was unpacked.
class FileLoaderDownloadTest : public QuillTest::FilesFixture {
protected:
    // Starts a download on a fresh loader and runs frames until it has reported count calls.
    std::shared_ptr<FileLoader> Download(const std::string& url, const std::string& file, size_t count = 1,
                                         const std::string& unCompressPath = "") {
        // With an empty unCompressPath an archive is unpacked into the folder it was stored in.
        auto loader = std::make_shared<FileLoader>(unCompressPath);
        loader->DownloadFileAsync(runner, url, file, calls->Recorder("ok"), calls->Text("t"), calls->Recorder("fail"));
        // An ASSERT would not compile here, because it returns without a value and this method
        // returns the loader.
        EXPECT_TRUE(WaitForCalls(count)) << calls->Calls();
        Frames(2);  // nothing more arrives
        return loader;
    }
    static std::string Size(const std::string& path) { return std::to_string(fs::file_size(path)); }
};

// With position 0 as the limit, rfind tries only the start of the text and does not search the
// rest.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST_F(FileLoaderDownloadTest, StoresTheBodyThroughATemporaryFileInPlaceOfAnOldOne) {
    const std::string body = HttpTestServer::Pattern(2500);
    std::string url = Serve("data.bin", body);
    std::string target = Path("deep/er/data.bin");  // the folders are made

    auto loader = std::make_shared<FileLoader>();
    loader->DownloadFileAsync(runner, url, target, calls->Recorder("ok"), calls->Text("t"), calls->Recorder("fail"), 7);
    EXPECT_EQ(loader->file(), target);
    EXPECT_EQ(loader->downLoadPath(), url);
    EXPECT_EQ(loader->loadType(), 7);
    // The call has already filled in the loader's fields, but the callbacks wait for later frames.
    EXPECT_EQ(calls->Count(), 0u) << "reported before the load completed";
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(calls->Calls(), "ok(1, t, 1, 2500)");
    EXPECT_EQ(ReadFile(target), body);
    // The body is collected under the target name plus "_tempfile", and that name must be gone
    // once the download is done.
    EXPECT_FALSE(fs::exists(target + "_tempfile"));

    // A new body replaces the old file; a failed load leaves it as it was.
    calls->Clear();
    Download(Serve("other.txt", "new"), target);
    EXPECT_EQ(calls->Calls(), "ok(1, t, 1, 3)");
    EXPECT_EQ(ReadFile(target), "new");
    calls->Clear();
    Download(Server().Url("/_/status/404"), target);
    EXPECT_EQ(calls->Calls(), "fail(1, t, 404 Not Found)");
    EXPECT_EQ(ReadFile(target), "new");
}

TEST_F(FileLoaderDownloadTest, ZipDownloadsAreUnpackedAndDeletedOthersAreKept) {
    QuillTest::WriteZip(ServedPath("pack.zip"), {{"a/b/c.txt", "deep"}, {"top.txt", "top"}});
    // Entry names ending in a slash are folders; this archive holds no file at all.
    QuillTest::WriteZip(ServedPath("folders.zip"), {{"x/", ""}, {"x/y/", ""}});
    // The stored report gives the size of the archive itself, not of its contents.
    const std::string zipSize = Size(ServedPath("pack.zip")), foldersSize = Size(ServedPath("folders.zip"));
    struct Case {
        const char* name;
        std::string url, target, unCompressPath, calls;
        std::function<void()> check;
    };
    // An unpacked archive reports twice, first stored and then unpacked; a file that is only
    // stored reports once. With an empty target the single report carries size 0.
    const Case cases[] = {
        {"zip, unpacked next to itself", Server().Url("/pack.zip"), Path("next/pack.zip"), "",
         "ok(1, t, 1, " + zipSize + ") ok(1, t, 2)",
         [&] {
             EXPECT_EQ(ReadFile(Path("next/a/b/c.txt")), "deep");
             EXPECT_EQ(ReadFile(Path("next/top.txt")), "top");
             EXPECT_FALSE(fs::exists(Path("next/pack.zip")));
         }},
        {"zip, unpacked into the loader's folder", Server().Url("/pack.zip"), Path("dl/pack.zip"), Path("out"),
         "ok(1, t, 1, " + zipSize + ") ok(1, t, 2)",
         [&] {
             EXPECT_EQ(ReadFile(Path("out/a/b/c.txt")), "deep");
             EXPECT_FALSE(fs::exists(Path("dl/pack.zip")));
             // With a folder given to the loader, nothing may be unpacked next to the archive.
             EXPECT_FALSE(fs::exists(Path("dl/a")));
         }},
        {"upper-case ZIP is not unpacked", Server().Url("/pack.zip"), Path("upper/PACK.ZIP"), "",
         "ok(1, t, 1, " + zipSize + ")",
         [&] {
             EXPECT_TRUE(fs::exists(Path("upper/PACK.ZIP")));
             EXPECT_FALSE(fs::exists(Path("upper/a")));
         }},
        {"archive of folders only", Server().Url("/folders.zip"), Path("f/folders.zip"), "",
         "ok(1, t, 1, " + foldersSize + ") ok(1, t, 2)",
         [&] {
             EXPECT_TRUE(fs::is_directory(Path("f/x/y")));
             // The default-made iterator marks the end, so this counts everything below f. A third
             // entry would be the archive left behind.
             EXPECT_EQ(std::distance(fs::recursive_directory_iterator(Path("f")), {}), 2) << "only x and x/y";
         }},
        {"empty target: nothing is written", Server().Url("/pack.zip"), "", "", "ok(1, t, 1, 0)",
         [&] { EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir.path()), {}), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several checks count entries or expect a path to be absent, so each case starts from an
        // empty folder. It has to exist again, because iterating a missing folder throws.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        calls->Clear();
        // Each recorded call ends in one closing parenthesis, so counting them in the expected
        // text gives the number of calls to wait for: two for "ok(1, t, 1, N) ok(1, t, 2)".
        Download(c.url, c.target, size_t(std::count(c.calls.begin(), c.calls.end(), ')')), c.unCompressPath);
        EXPECT_EQ(calls->Calls(), c.calls);
        c.check();
    }
}

TEST_F(FileLoaderDownloadTest, FailuresReachTheFailCallbackAndLeaveNoFileUnderTheTargetName) {
    QuillTest::RefusingPort refusing;
    // A plain file of this name makes it impossible to create the folder blocker/sub below it.
    WriteFile(Path("blocker"), "a file where a folder should be");
    struct Case {
        const char* name;
        std::string url, target, callsStart;
        bool oldFileStays;  // the URL load failed before anything was touched
    };
    // Only the start of the recorded text is compared, since the rest of a network or filesystem
    // message can differ between systems. The first five rows fail during the load, the last two
    // load the body and fail at saving it.
    const Case cases[] = {
        {"404", Server().Url("/_/status/404"), Path("a.bin"), "fail(1, t, 404 Not Found)", true},
        {"500", Server().Url("/_/status/500"), Path("a.bin"), "fail(1, t, 500 Internal Server Error)", true},
        {"closed mid-body", Server().Url("/_/close-mid-body?size=100000&send=5000"), Path("a.bin"), "fail(1, t, transfer closed", true},
        {"refused", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/x", Path("a.bin"), "fail(1, t, Failed to connect", true},
        {"unresolvable", "http://quillbase-test.invalid/x", Path("a.bin"), "fail(1, t, Could not resolve host: quillbase-test.invalid)", true},
        {"folder cannot be made", Serve("f.txt", "body"), Path("blocker/sub/a.bin"), "fail(1, t, filesystem error: cannot create directories", false},
        {"no folder in the path", Serve("f.txt", "body"), "a.bin", "fail(1, t, cannot save a.bin: the path names no folder)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls->Clear();
        // The rows share a.bin, so the old content is written anew for each one before checking
        // that the failed load left it alone.
        if (c.oldFileStays) WriteFile(c.target, "old");
        Download(c.url, c.target);
        EXPECT_TRUE(StartsWith(calls->Calls(), c.callsStart)) << calls->Calls();
        // One failure must give one report, even though more frames have run since it arrived.
        EXPECT_EQ(calls->Count(), 1u);
        if (c.oldFileStays) EXPECT_EQ(ReadFile(c.target), "old");
        else EXPECT_FALSE(fs::exists(c.target));
        EXPECT_FALSE(fs::exists(c.target + "_tempfile"));
    }
}

TEST_F(FileLoaderDownloadTest, AnArchiveThatCannotBeUnpackedIsReportedStoredThenFailed) {
    // A stored entry with one byte changed: the archive opens, the entry fails its CRC.
    const std::string content(5000, 'z');
    QuillTest::WriteZip(ServedPath("damaged.zip"), {{"z.txt", content}});
    std::string bytes = ReadFile(ServedPath("damaged.zip"));
    // Finding the content works only because the entry is stored uncompressed. Replacing one byte
    // in the middle keeps every length and offset valid, so nothing but the checksum can reveal
    // the change.
    bytes[bytes.find(content) + 2500] = 'Y';
    std::string url = Serve("damaged.zip", bytes);

    // Waits for two calls, because the damage shows up only after the archive has been stored and
    // reported.
    Download(url, Path("d/damaged.zip"), 2);
    EXPECT_TRUE(StartsWith(calls->Calls(), "ok(1, t, 1, " + std::to_string(bytes.size()) + ") fail(1, t, ")) << calls->Calls();
    EXPECT_NE(calls->Calls().find("CRC"), std::string::npos) << calls->Calls();
    EXPECT_TRUE(fs::exists(Path("d/damaged.zip"))) << "kept when the extraction failed";
}

TEST_F(FileLoaderDownloadTest, AFailCallbackThatRaisesIsCalledAgainWithItsOwnMessage) {
    QuillTest::ConsoleCapture console;
    auto loader = std::make_shared<FileLoader>();
    // The success callback is left empty, as this load cannot succeed. The raising one records its
    // call before it raises, so both calls show up in the count.
    loader->DownloadFileAsync(runner, Server().Url("/_/status/404"), Path("x.bin"), {}, calls->Text("t"), calls->Raiser("fail"));
    ASSERT_TRUE(WaitForCalls(2));
    std::string all = calls->Calls();
    EXPECT_TRUE(StartsWith(all, "fail(1, t, 404 Not Found) fail(1, t, ")) << all;
    // The first call, "fail(1, t, 404 Not Found)", takes 25 characters and a space follows, so
    // searching from 26 looks only at the second call.
    EXPECT_NE(all.find("fail failed", 26), std::string::npos) << all;
    // The second failure has nobody to go to but the console; the frames go on.
    Frames(3);
    EXPECT_EQ(calls->Count(), 2u);
    // Just one line: the first raise went back to the callback as a message, and only the second
    // reached the console.
    EXPECT_EQ(console.Count("fail failed"), 1);
}

TEST_F(FileLoaderDownloadTest, TextLoadsHandTheTextOverAndSaveItWhenAsked) {
    QuillTest::ConsoleCapture console;
    std::string url = Serve("hello.txt", "héllo wörld");
    auto loader = std::make_shared<FileLoader>();
    loader->LoadWWWText(runner, url, Path("saved/hello.txt"), calls->Recorder("done"), calls->Text("t"));
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(calls->Calls(), "done(1, t, héllo wörld)");
    EXPECT_EQ(ReadFile(Path("saved/hello.txt")), "héllo wörld");

    // Without a file nothing is saved; a failed load writes the URL and the error to the
    // console and reports without a text.
    calls->Clear();
    // Removes what the first load saved; otherwise the check below could not tell whether the
    // second load had written anything.
    fs::remove_all(Path("saved"));
    loader->LoadWWWText(runner, url, "", calls->Recorder("done"), calls->Text("t"));
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(calls->Calls(), "done(1, t, héllo wörld)");
    EXPECT_FALSE(fs::exists(Path("saved")));

    calls->Clear();
    std::string missing = Server().Url("/nothing.txt");
    loader->LoadWWWText(runner, missing, Path("m.txt"), calls->Recorder("done"), calls->Text("t"));
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(calls->Calls(), "done(1, t)");
    // The URL and the error are logged directly after each other, with nothing in between.
    EXPECT_EQ(console.Count(missing + "404 Not Found"), 1);
    EXPECT_FALSE(fs::exists(Path("m.txt")));
}

TEST_F(FileLoaderDownloadTest, ATextCallbackThatRaisesIsCalledAgainWithoutTheText) {
    QuillTest::ConsoleCapture console;
    std::string url = Serve("hi.txt", "hi");
    auto loader = std::make_shared<FileLoader>();
    // The first call gets the text and raises; the second has the same shape as the report of a
    // failed load, done(1, t).
    loader->LoadWWWText(runner, url, "", calls->Raiser("done"), calls->Text("t"));
    ASSERT_TRUE(WaitForCalls(2));
    // Extra frames would reveal a third call, if the raise of the second one led to another try.
    Frames(2);
    EXPECT_EQ(calls->Calls(), "done(1, t, hi) done(1, t)");
    // The console gets the URL followed by the callback's message.
    bool logged = false;
    // Both parts must be in the same message: the URL at its very start and the raised text
    // somewhere after it.
    for (const auto& m : console.messages()) logged |= m.text.rfind(url, 0) == 0 && m.text.find("done failed") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(FileLoaderDownloadTest, ARoutineKeepsItsLoaderAliveAndDiesWithItsRunner) {
    std::string url = Serve("keep.bin", "kept");
    auto loader = std::make_shared<FileLoader>();
    // A weak pointer watches the loader without keeping it alive, so it tells when the last owner
    // lets go.
    std::weak_ptr<FileLoader> watch = loader;
    loader->DownloadFileAsync(runner, url, Path("keep.bin"), calls->Recorder("ok"), calls->Text("t"));
    loader.reset();  // nobody but the routine holds it now
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(calls->Calls(), "ok(1, t, 1, 4)");
    EXPECT_TRUE(watch.expired()) << "the ended routine let its loader go";

    // The runner's object goes at the end of the frame that started the download, before
    // the load completes: no callback, nothing written.
    calls->Clear();
    auto* doomed = VellumEngine::GameObject::Create("Doomed")->AddComponent<QuillTest::TestRunner>();
    // Runs inside the first of the frames below. Destroy takes effect at the end of that frame, so
    // the update runs once, and the local started is gone by then: only the routine still holds
    // the loader.
    doomed->onUpdate = [&] {
        auto started = std::make_shared<FileLoader>();
        // From here on watch follows the new loader instead of the finished one.
        watch = started;
        started->DownloadFileAsync(doomed, url, Path("never.bin"), calls->Recorder("ok"), calls->Text("t"), calls->Recorder("fail"));
        VellumEngine::Object::Destroy(doomed->gameObject());
    };
    Frames(5);
    EXPECT_EQ(calls->Calls(), "");
    EXPECT_FALSE(fs::exists(Path("never.bin")));
    // Ending the routine along with its runner must also release the loader it held.
    EXPECT_TRUE(watch.expired());

    // No runner: raised before anything starts or is stored.
    loader = std::make_shared<FileLoader>();
    EXPECT_THROW(loader->DownloadFileAsync(nullptr, url, Path("x.bin"), calls->Recorder("ok"), calls->Text("t")), std::runtime_error);
    EXPECT_THROW(loader->LoadWWWText(nullptr, url, "", calls->Recorder("done")), std::runtime_error);
    // This loader has not been used before, so an empty name shows that the refused call did not
    // store x.bin.
    EXPECT_EQ(loader->file(), "");
    Frames(3);
    EXPECT_EQ(calls->Calls(), "");
}
