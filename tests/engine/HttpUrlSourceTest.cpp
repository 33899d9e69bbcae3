#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "engine/url/UrlLoad.h"
#include "engine/url/UrlLoader.h"
#include "support/EngineFixture.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"

using namespace VellumEngine;
using QuillTest::HttpTestServer;

namespace {

using QuillTest::Body;
using QuillTest::RandomBytes;

// A 127.0.0.1 port that is bound but not listening: connecting to it is refused.
class RefusingPort {
public:
    RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot bind a loopback port");
        port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

class HttpUrlTest : public QuillTest::EngineFixture {
protected:
    // These tests watch loads while they run: the virtual clock would make every frame
    // wait until they are done.
    void SetUp() override {
        EngineFixture::SetUp();
        VellumEngine::Engine::Instance().UseVirtualClock(0);
    }
    static void SetUpTestSuite() {
        root_ = new QuillTest::TempDir;
        QuillTest::WriteFile(root_->str() + "/hello.txt", "hello");
        QuillTest::WriteFile(root_->str() + "/empty.txt", "");
        QuillTest::WriteFile(root_->str() + "/blob.bin", RandomBytes(3 << 20, 7));
        server_ = new HttpTestServer(root_->str());
    }
    static void TearDownTestSuite() {
        delete server_;
        delete root_;
    }

    static std::string Url(const std::string& path) { return server_->Url(path); }

    // Starts a load and runs frames until it is done.
    std::shared_ptr<UrlLoad> Load(const std::string& url) {
        auto load = UrlLoad::Start(url);
        EXPECT_TRUE(FramesUntil([&] { return load->isDone(); })) << url << " did not complete";
        return load;
    }

    // Bodies the test server gave up on because their client went away.
    static int AbortedBodies() {
        std::string stats = server_->Get("/_/stats");
        size_t at = stats.find("\"aborted\": ");
        return at == std::string::npos ? -1 : std::atoi(stats.c_str() + at + 11);
    }

    static QuillTest::TempDir* root_;
    static HttpTestServer* server_;
};
QuillTest::TempDir* HttpUrlTest::root_ = nullptr;
HttpTestServer* HttpUrlTest::server_ = nullptr;

TEST_F(HttpUrlTest, ServedFileArrivesWholeWithLowerCaseHeaders) {
    auto load = Load(Url("/blob.bin"));
    EXPECT_EQ(load->error(), "");
    EXPECT_EQ(load->responseCode(), 200);
    EXPECT_TRUE(Body(*load) == QuillTest::ReadFile(root_->str() + "/blob.bin")) << "body differs from the file";
    const auto& headers = load->responseHeaders();
    ASSERT_TRUE(headers.count("content-length"));
    EXPECT_EQ(headers.at("content-length"), std::to_string(3 << 20));
    EXPECT_EQ(headers.at("content-type"), "application/octet-stream");
    for (const auto& [name, value] : headers)
        EXPECT_EQ(name, [](std::string s) {
            for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
            return s;
        }(name));
    EXPECT_EQ(load->progress(), 1.0f);
}

TEST_F(HttpUrlTest, BodiesOfEveryFramingAndRedirects) {
    struct Case {
        std::string path, body;
    } cases[] = {
        {"/hello.txt", "hello"},
        {"/empty.txt", ""},
        {"/_/no-length?size=70000&mode=chunked", HttpTestServer::Pattern(70000)},
        {"/_/no-length?size=70000&mode=close", HttpTestServer::Pattern(70000)},
        // More data than declared: the declared length ends the body.
        {"/_/wrong-length?declared=300&size=1000", HttpTestServer::Pattern(300)},
        {"/_/redirect?to=/hello.txt", "hello"},
        {"/_/redirect?code=301&to=" + Url("/_/redirect?code=307%26to=/hello.txt"), "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto load = Load(Url(c.path));
        EXPECT_EQ(load->error(), "");
        EXPECT_EQ(load->responseCode(), 200);
        EXPECT_EQ(Body(*load).size(), c.body.size());
        EXPECT_TRUE(Body(*load) == c.body);
    }
}

TEST_F(HttpUrlTest, FailuresCarryTheStatusOrCurlsMessage) {
    RefusingPort refusing;
    struct Case {
        std::string url;
        std::string error;  // exact for statuses, a part of curl's message otherwise
        bool exact;
        long status;
    } cases[] = {
        {Url("/_/status/404"), "404 Not Found", true, 404},
        {Url("/_/status/500"), "500 Internal Server Error", true, 500},
        {Url("/_/status/404?reason=Gone%20Fishing"), "404 Gone Fishing", true, 404},  // phrase of the status line
        {Url("/_/status/599?reason=Odd"), "599 Odd", true, 599},
        {Url("/no/such/file.txt"), "404 Not Found", true, 404},
        {"http://127.0.0.1:" + std::to_string(refusing.port()) + "/x", "Couldn't connect to server", false, 0},
        {"http://quillbase-test.invalid/x", "Could not resolve host: quillbase-test.invalid", true, 0},
        {Url("/_/close-mid-body?size=100000&send=1000"), "transfer closed with 99000 bytes remaining to read", false, 200},
        {Url("/_/close-mid-body?size=100000&send=1000&chunked=1"), "transfer closed with outstanding read data remaining",
         false, 200},
        {Url("/_/wrong-length?declared=1000&size=400"), "transfer closed with 600 bytes remaining to read", false, 200},
        {Url("/_/redirect-loop"), "Maximum (10) redirects followed", false, 302},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto load = Load(c.url);
        if (c.exact)
            EXPECT_EQ(load->error(), c.error);
        else
            EXPECT_NE(load->error().find(c.error), std::string::npos) << load->error();
        EXPECT_EQ(load->responseCode(), c.status);
        if (c.status >= 400)  // the server's error page is kept
            EXPECT_EQ(Body(*load), load->error() + "\n");
        else
            EXPECT_EQ(Body(*load), "");  // a cut-off body is never handed out as content
    }
}

TEST_F(HttpUrlTest, TextIsConvertedFromTheDeclaredCharset) {
    struct Case {
        std::string charset, text, extra;
    } cases[] = {
        {"gbk", "中文的文字", ""},
        {"GB2312", "简体中文", "&quoted=1"},
        {"iso-8859-1", "café crème", ""},
        {"shift_jis", "日本語のテキスト", ""},
        {"utf-16", "双字节 text", ""},  // Python writes its byte-order mark first
        {"utf-16le", "双字节 text", "&bom=1"},
        {"utf-8", "mit BOM: grüße", "&bom=1"},
    };
    auto escape = [](const std::string& s) {
        std::string out;
        for (unsigned char ch : s) {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", ch);
            out += hex;
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset + c.extra);
        auto load = Load(Url("/_/charset?charset=" + c.charset + "&text=" + escape(c.text) + c.extra));
        ASSERT_EQ(load->error(), "");
        EXPECT_EQ(load->text(), c.text);
        EXPECT_NE(Body(*load), c.text) << "the raw bytes stay as sent";
    }
}

TEST_F(HttpUrlTest, LoadsRunSideBySideAndDoNotHoldUpTheWorker) {
    QuillTest::TempDir local;
    QuillTest::WriteFile(local / "local.txt", "local");
    // Each takes about a second: 20 pieces 50 ms apart.
    auto first = UrlLoad::Start(Url("/_/slow?size=40000&chunk=2000&delay=0.05"));
    auto second = UrlLoad::Start(Url("/_/slow?size=40000&chunk=2000&delay=0.05"));
    auto file = UrlLoad::Start(local / "local.txt");
    bool bothUnderway = false, fileBeforeHttp = false;
    ASSERT_TRUE(FramesUntil(
        [&] {
            auto underway = [](const UrlLoad& l) { return !l.isDone() && l.progress() > 0; };
            bothUnderway = bothUnderway || (underway(*first) && underway(*second));
            if (file->isDone() && !first->isDone() && !second->isDone()) fileBeforeHttp = true;
            return first->isDone() && second->isDone() && file->isDone();
        },
        1000));
    EXPECT_TRUE(bothUnderway) << "the two transfers never ran at the same time";
    EXPECT_TRUE(fileBeforeHttp) << "a file load waited for network loads";
    EXPECT_EQ(first->error(), "");
    EXPECT_EQ(second->error(), "");
    EXPECT_TRUE(Body(*first) == HttpTestServer::Pattern(40000));
    EXPECT_TRUE(Body(*second) == HttpTestServer::Pattern(40000));
    EXPECT_EQ(file->text(), "local");
}

Routine AwaitLoad(std::shared_ptr<UrlLoad> load, std::vector<std::string>* journal) {
    journal->push_back("start");
    // A named awaiter: GCC 12 destroys a temporary awaiter of co_await twice, and
    // "co_await WaitForUrl{load}" then drops one reference to the load too many.
    WaitForUrl untilLoaded{load};
    co_await untilLoaded;
    journal->push_back(load->isDone() ? "done, " + std::to_string(load->bytes()->size()) + " bytes" : "resumed early");
}

class Waiter : public Behaviour {};

TEST_F(HttpUrlTest, RoutineAwaitsAnHttpLoadThroughFrames) {
    std::vector<std::string> journal;
#ifdef QB_UNDER_EMULATOR
    const char* slow = "/_/slow?size=3000&chunk=1000&delay=3";  // emulated frames are slow too
#else
    const char* slow = "/_/slow?size=3000&chunk=1000&delay=0.3";
#endif
    auto load = UrlLoad::Start(Url(slow));
    GameObject::Create("waiter")->AddComponent<Waiter>()->StartRoutine(AwaitLoad(load, &journal));
    EXPECT_EQ(journal, std::vector<std::string>{"start"});
    Frames(2);  // the server needs 0.6 s; frames on the virtual clock take next to nothing
    EXPECT_EQ(journal, std::vector<std::string>{"start"});
    int frames = 2;
    ASSERT_TRUE(FramesUntil([&] { return ++frames, journal.size() == 2; }));
    EXPECT_EQ(journal[1], "done, 3000 bytes");
    EXPECT_GT(frames, 3);
    EXPECT_EQ(Engine::Instance().RoutineCount(), 0u);
    EXPECT_EQ(load.use_count(), 1) << "the finished routine still holds the load, or released it twice";
}

TEST_F(HttpUrlTest, DroppedOrDisposedLoadsAreCancelled) {
    for (bool dispose : {false, true}) {
        SCOPED_TRACE(dispose ? "disposed" : "dropped");
        int abortedBefore = AbortedBodies();
        // 20 s of body if nobody stopped it.
        auto load = UrlLoad::Start(Url("/_/slow?size=1000000&chunk=1000&delay=0.02"));
        ASSERT_TRUE(FramesUntil([&] { return load->progress() > 0; })) << "the transfer never started";
        if (dispose) {
            load->Dispose();
        } else {
            load.reset();
        }
        ASSERT_TRUE(FramesUntil([] { return !UrlLoader::Instance().Busy(); }, 250)) << "the transfer went on";
        if (load) {
            EXPECT_FALSE(load->isDone());
            EXPECT_EQ(load->bytes()->size(), 0u);
        }
        // The server sees its client go away.
        int aborted = abortedBefore;
        for (int i = 0; i < 100 && aborted == abortedBefore; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            aborted = AbortedBodies();
        }
        EXPECT_EQ(aborted, abortedBefore + 1);
    }
}

// The process ends while transfers run: the loader's static teardown stops the transfer
// thread and libcurl without hanging or crashing. The child process starts a server of
// its own (which ends with it) so that it leaves nothing behind.
TEST(HttpUrlShutdown, ProcessExitsCleanlyDuringTransfers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not a fork of this one
    EXPECT_EXIT(
        {
            HttpTestServer server(QB_SOURCE_DIR);
            auto slow = UrlLoad::Start(server.Url("/_/slow?size=1000000&chunk=1000&delay=0.02"));
            auto queued = UrlLoad::Start(server.Url("/_/slow?size=1000000&chunk=1000&delay=0.02"));
            for (int i = 0; i < 500 && slow->progress() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            alarm(20);  // a teardown that hangs fails the test instead of stalling it
            std::exit(slow->progress() > 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// A load into a file keeps nothing in memory, leaves the whole body in the file, and
// leaves no file behind when it fails or nobody wants it any more.
TEST_F(HttpUrlTest, LoadsIntoAFileStreamTheBodyThereAndLeaveNothingWhenTheyFail) {
    QuillTest::TempDir out;
    struct Case {
        std::string url;
        bool succeeds;
        std::string body;
    };
    const Case cases[] = {
        {Url("/blob.bin"), true, QuillTest::ReadFile(root_->str() + "/blob.bin")},
        {Url("/empty.txt"), true, ""},
        {Url("/_/redirect?to=/hello.txt"), true, "hello"},
        {Url("/_/no-length?size=70000&mode=chunked"), true, HttpTestServer::Pattern(70000)},
        {Url("/_/close-mid-body?size=100000&send=5000"), false, ""},
        {Url("/_/status/404"), false, ""},
        {"file://" + root_->str() + "/hello.txt", true, "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string path = out / "body.bin";
        QuillTest::WriteFile(path, "stale content from an earlier run");
        auto load = UrlLoad::StartToFile(c.url, path);
        ASSERT_TRUE(FramesUntil([&] { return load->isDone(); }));
        EXPECT_EQ(load->error().empty(), c.succeeds) << load->error();
        EXPECT_TRUE(load->bytes()->empty());
        if (c.succeeds) {
            EXPECT_EQ(load->bodyBytes(), (long long)c.body.size());
            EXPECT_TRUE(QuillTest::ReadFile(path) == c.body) << "the file differs from the body";
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
    // Disposed before it is done: the half-written file goes.
    const std::string path = out / "abandoned.bin";
    auto load = UrlLoad::StartToFile(Url("/_/slow?size=200000&chunk=1000&delay=0.01"), path);
    ASSERT_TRUE(FramesUntil([&] { return std::filesystem::exists(path); }));
    load->Dispose();
    EXPECT_TRUE(FramesUntil([&] { return !std::filesystem::exists(path); }));
}

}  // namespace
