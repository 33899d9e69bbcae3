// FileLoaderManager: its runner (set, or the boot Driver found by name) and its requests.
#include <gtest/gtest.h>

#include <filesystem>

#include "FilesFixture.h"
#include "boot/Driver.h"
#include "engine/GameObject.h"
#include "files/FileLoaderManager.h"
#include "script/LuaManager.h"
#include "support/BootFixture.h"

using Quillbase::FileLoaderManager;
using QuillTest::ReadFile;
using QuillTest::Serve;
using QuillTest::ServedPath;
namespace fs = std::filesystem;

namespace {

// Without a boot: no Driver unless the test makes the object.
class FacadeRunnerTest : public QuillTest::FilesFixture {
protected:
    // The text of what a DownloadFile request raised, or "" when it started.
    std::string DownloadError(FileLoaderManager& m, const std::string& url, const std::string& file) {
        // A missing runner is raised by the request itself and caught here, while failures of the
        // load arrive later through the recorder.
        try {
            m.DownloadFile(url, file, calls->Recorder("ok"), calls->Text("t"), calls->Recorder("fail"));
            return "";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }
};

// A booted player: the scene object "Driver" with its behaviour, and the script host's VM.
class FacadeBootTest : public QuillTest::BootFixture {
protected:
    // The order matters: the script must be in place before Boot runs it, and the recorder needs
    // the script VM, which is there only after the boot.
    void SetUp() override {
        BootFixture::SetUp();
        Content("gamelua/Game.lua", "function Start() end function gameTick() end");
        Boot();
        // Stops here if the boot made no script host, before the next line dereferences it.
        ASSERT_TRUE(Quillbase::LuaManager::instance);
        calls = std::make_unique<QuillTest::CallRecorder>(*Quillbase::LuaManager::instance->lua());
    }
    void TearDown() override {
        // The recorder was built on the script VM, so it goes before the base class takes the boot
        // down.
        calls.reset();
        BootFixture::TearDown();
    }
    // Held by pointer because it can be made only once SetUp has booted the VM.
    std::unique_ptr<QuillTest::CallRecorder> calls;
};

}  // namespace

TEST_F(FacadeRunnerTest, RequestsRunOnTheRunnerAndLookForTheDriverWhenItIsGone) {
    const std::string noDriver = "FileLoaderManager: there is no active scene object named \"Driver\"";
    const std::string noBehaviour = "FileLoaderManager: the scene object \"Driver\" has no behaviour";
    std::string url = Serve("four.txt", "four");
    FileLoaderManager m(Path("dl"));

    EXPECT_EQ(DownloadError(m, url, "x.txt"), noDriver);
    EXPECT_THROW(m.LoadWWWText(url, calls->Recorder("done")), std::runtime_error);
    auto* driverObject = VellumEngine::GameObject::Create("Driver");
    // The object is found now but carries no behaviour to run on, so the message changes.
    EXPECT_EQ(DownloadError(m, url, "x.txt"), noBehaviour);
    // A lookup that failed must leave the runner empty, so that the next request searches again.
    EXPECT_FALSE(m.runner);
    Frames(3);
    EXPECT_EQ(calls->Calls(), "") << "nothing started";

    // A runner set by hand serves every request while its object lives.
    m.runner = runner;
    // The file name is taken relative to the manager's folder, so this lands in dl/x.txt.
    EXPECT_EQ(DownloadError(m, url, "x.txt"), "");
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(calls->Calls(), "ok(1, t, 1, 4)");
    EXPECT_EQ(ReadFile(Path("dl/x.txt")), "four");

    // Its object destroyed, the next request looks for the Driver again.
    VellumEngine::Object::Destroy(runner->gameObject());
    // Destroy works at the end of a frame; after it the stored runner counts as gone.
    Frames(1);
    // Getting the Driver message again proves that the search was repeated and the dead runner not
    // used.
    EXPECT_EQ(DownloadError(m, url, "y.txt"), noBehaviour);
    // An inactive object is not found by name, so the error is the same as with no Driver at all.
    driverObject->SetActive(false);
    EXPECT_EQ(DownloadError(m, url, "y.txt"), noDriver);
    EXPECT_FALSE(m.runner);
}

TEST_F(FacadeRunnerTest, UnZipResourceNeedsNoRunner) {
    std::string zip = Path("res.zip");
    QuillTest::WriteZip(zip, {{"r/t.txt", "res"}});
    FileLoaderManager m(Path("dl"));
    m.UnZipResource("copy.zip", zip, Path("out"), calls->Recorder("cb"), calls->Text("t"));
    // Without an archive path the request reports 2 and a message with nothing after the colon,
    // instead of raising.
    m.UnZipResource("copy.zip", std::nullopt, "", calls->Recorder("cb"), calls->Text("t"));
    // Compared without running a frame: both requests finish, callbacks included, before they
    // return.
    EXPECT_EQ(calls->Calls(), "cb(t, 1) cb(t, 2, 压缩文件不存在: )");
    EXPECT_EQ(ReadFile(Path("out/r/t.txt")), "res");
    EXPECT_FALSE(fs::exists(Path("out/copy.zip")));
    EXPECT_FALSE(m.runner);
}

TEST_F(FacadeBootTest, DownloadsAndTextLoadsRunSideBySideOnTheBootDriver) {
    QuillTest::WriteZip(ServedPath("facade.zip"), {{"a/b.txt", "bee"}});
    std::string zipUrl = QuillTest::FilesServer().Url("/facade.zip");
    std::string zipSize = std::to_string(fs::file_size(ServedPath("facade.zip")));
    std::string textUrl = Serve("facade.txt", "text body");
    std::string folder = dir_ / "dl";

    FileLoaderManager m(folder);
    m.DownloadFile(zipUrl, "a.zip", calls->Recorder("S"), calls->Text("t"), calls->Recorder("F"), calls->Recorder("P"));
    m.SetUnCompressPath(dir_ / "later");  // only for requests made from now on
    m.DownloadFile(textUrl, "b.txt", calls->Recorder("S2"), calls->Text("u"), calls->Recorder("F2"));
    m.LoadWWWText(textUrl, calls->Recorder("D"), calls->Text("v"));
    m.LoadWWWText(QuillTest::FilesServer().Url("/none.txt"), calls->Recorder("D2"), calls->Text("w"));
    ASSERT_TRUE(m.runner);
    // The first request found the Driver by name and kept its behaviour as the runner for those
    // that followed.
    EXPECT_EQ(m.runner.get(), VellumEngine::GameObject::Find("Driver")->GetComponent<Quillbase::Driver>());

    // Five calls are due: two for the archive, one each for the plain file, the loaded text and
    // the missing text.
    ASSERT_TRUE(FramesUntil([&] { return calls->Count() >= 5; }, 300));
    Frames(2);
    // The 9 is the length of "text body". The comparison also fixes the order in which the four
    // requests report.
    EXPECT_EQ(calls->Calls(), "S(1, t, 1, " + zipSize + ") S(1, t, 2) S2(1, u, 1, 9) D(1, v, text body) D2(1, w)");
    EXPECT_EQ(ReadFile(folder + "/a/b.txt"), "bee");
    EXPECT_FALSE(fs::exists(folder + "/a.zip"));
    // a.zip was requested before the folder was changed, so it was unpacked into dl although it
    // finished afterwards.
    EXPECT_FALSE(fs::exists(dir_ / "later"));
    EXPECT_EQ(ReadFile(folder + "/b.txt"), "text body");

    // The new extraction folder serves the next download.
    calls->Clear();
    // The archive itself is still stored under dl; only the place it is unpacked to has moved.
    m.DownloadFile(zipUrl, "c.zip", calls->Recorder("S3"), calls->Text("t"));
    ASSERT_TRUE(FramesUntil([&] { return calls->Count() >= 2; }, 300));
    EXPECT_EQ(ReadFile(dir_ / "later/a/b.txt"), "bee");
}
