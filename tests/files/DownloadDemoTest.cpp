// The demo game's download: the shipped Game.lua starts DownloadDemo when
// QUILLBASE_DEMO_DOWNLOAD names a URL, and the progress and the outcome reach the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "FilesFixture.h"
#include "support/BootFixture.h"
#include "script/LuaManager.h"
#include "support/ConsoleCapture.h"

namespace fs = std::filesystem;

namespace {

class DownloadDemoTest : public QuillTest::BootFixture {
protected:
    void SetUp() override {
        BootFixture::SetUp();
        for (const char* name : {"Game.lua", "GameConfig.lua", "GameScene.lua", "NetDemo.lua", "DownloadDemo.lua", "RenderDemo.lua",
                                 "UIDemo.lua", "SceneDemo.lua"})
            Content(std::string("gamelua/") + name,
                    QuillTest::ReadFile(std::string(QB_SOURCE_DIR) + "/content/ShippedContent/gamelua/" + name));
        unsetenv("QUILLBASE_DEMO_SERVER");
    }
    void TearDown() override {
        unsetenv("QUILLBASE_DEMO_DOWNLOAD");
        BootFixture::TearDown();
    }
    // Boots the demo game with the download URL set; the download runs inside the boot.
    void BootWithDownload(const std::string& url) {
        setenv("QUILLBASE_DEMO_DOWNLOAD", url.c_str(), 1);
        Boot(3);
    }
    std::string Downloads() const { return dir_ / "persistent/downloads"; }
};

}  // namespace

TEST_F(DownloadDemoTest, PrintsItsPercentagesThenWhereTheFileWent) {
    std::string url = QuillTest::Serve("demo.bin", QuillTest::HttpTestServer::Pattern(2500));
    QuillTest::ConsoleCapture console;
    BootWithDownload(url);
    for (const char* line : {"[DownloadDemo] downloading ", "[DownloadDemo]  41%", "[DownloadDemo]  82%", "[DownloadDemo] 100%"})
        EXPECT_EQ(console.Count(line), 1) << line;
    EXPECT_EQ(console.Count("[DownloadDemo] stored 2500 bytes at " + Downloads() + "/demo.bin"), 1);
    EXPECT_EQ(QuillTest::ReadFile(Downloads() + "/demo.bin"), QuillTest::HttpTestServer::Pattern(2500));
}

TEST_F(DownloadDemoTest, UnpacksAZipAndReportsAFailure) {
    QuillTest::WriteZip(QuillTest::ServedPath("demo.zip"), {{"level/1.txt", "one"}});
    QuillTest::ConsoleCapture console;
    BootWithDownload(QuillTest::FilesServer().Url("/demo.zip"));
    EXPECT_EQ(console.Count("[DownloadDemo] unpacked into " + Downloads()), 1);
    EXPECT_EQ(QuillTest::ReadFile(Downloads() + "/level/1.txt"), "one");
    EXPECT_FALSE(fs::exists(Downloads() + "/demo.zip"));

    // The demo module again, from the running game, for a file that is not there.
    std::string missing = QuillTest::FilesServer().Url("/absent.bin");
    Quillbase::LuaManager::instance->lua()->DoString("require('DownloadDemo').Start('" + missing + "')");
    EXPECT_EQ(console.Count("[DownloadDemo] failed to download " + missing + ": 404 Not Found"), 1);
}
