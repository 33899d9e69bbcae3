#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "NetScriptFixture.h"
#include "pb.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
}

using namespace std::chrono_literals;

namespace {

// The demo server program, run for the test with its output in a file.
class DemoServerProcess {
public:
    DemoServerProcess(const std::string& program, const std::string& log) : log_(log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The argument array needs writable character pointers, so the strings are local copies
        // that live until posix_spawn has returned.
        std::string a0 = program, a1 = "--seconds", a2 = "30", a3 = "--interval-ms", a4 = "50";
        char* args[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
        // The destructor relies on -1 to mean that no child exists; passed to kill, that value
        // would address every process the user may signal.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, args, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Waiting after the signal reaps the child and ensures it has ended before the fixture deletes
    // its log.
    ~DemoServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string Output() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The port from the first line, "demo_server listening on 127.0.0.1:PORT".
    int WaitForPort() const {
        // Polls for about 5 seconds, 500 rounds of 10 ms, and returns 0 if no port appears, which
        // SetUp rejects.
        for (int i = 0; i < 500; ++i) {
            std::string out = Output();
            auto colon = out.find("127.0.0.1:");
            if (colon != std::string::npos && out.find('\n', colon) != std::string::npos) return std::stoi(out.substr(colon + 10));
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
};

std::string DemoServerPath() {
    // A tool of the same build: <build>/tools/demo_server beside <build>/src/quillbase (under
    // an emulator, the scripts that run them).
    return (std::filesystem::path(QB_PLAYER_PATH).parent_path().parent_path() / "tools" / "demo_server").string();
}

class NetDemoTest : public QuillTest::NetScriptFixture {
protected:
    void SetUp() override {
        NetScriptFixture::SetUp();
        // A skip leaves SetUp here and the test body does not run, but TearDown still does, with a
        // null server and an empty log path.
        if (!std::filesystem::exists(DemoServerPath())) GTEST_SKIP() << "build the demo_server tool first: " << DemoServerPath();
        // The process id keeps test processes running at the same time from sharing a log.
        log = (std::filesystem::temp_directory_path() / ("demo_server_" + std::to_string(::getpid()) + ".log")).string();
        server = std::make_unique<DemoServerProcess>(DemoServerPath(), log);
        port = server->WaitForPort();
        ASSERT_GT(port, 0) << server->Output();
        vm->Start();  // the base script: UpdateBeat and the frame functions
        // pb as the script host opens it, and the demo's schema module
        lua_State* L = vm->L();
        // The opener leaves the module on the stack. The loaded table is pushed, moved below the
        // module and given it as field "pb", then popped, so the stack ends as it began and
        // require("pb") finds the module.
        luaopen_pb(L);
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        lua_insert(L, -2);
        lua_setfield(L, -2, "pb");
        lua_pop(L, 1);
        ASSERT_EQ(Run("package.loaded.NetDemoProto = dofile('" QB_SOURCE_DIR "/content/ShippedContent/gamelua/NetDemoProto.lua')"), "");
    }
    void TearDown() override {
        // The server stops first, since it still writes to the log removed next.
        server.reset();
        std::filesystem::remove(log);
        NetScriptFixture::TearDown();
    }
    std::string log;
    std::unique_ptr<DemoServerProcess> server;
    int port = 0;
};

}  // namespace

TEST_F(NetDemoTest, TheDemoModuleTalksToTheDemoServerAndCloses) {
    ASSERT_EQ(Run("NetDemo = dofile('" QB_SOURCE_DIR "/content/ShippedContent/gamelua/NetDemo.lua') NetDemo.Start('127.0.0.1', " +
                  std::to_string(port) + ")"),
              "");
    // One frame at a time, as the player drives the scripts.
    bool finished = Until([&] { return Eval("NetDemo.IsRunning()") == "false"; }, [&] { ASSERT_EQ(Run("Update(1/30, 1/30)"), ""); });
    // An assertion inside the step leaves only that lambda, so a failing Update shows up as
    // recorded failures and the loop goes on until the condition or the time-out.
    ASSERT_TRUE(finished);
    EXPECT_EQ(Eval("table.concat(NetDemo.statuses, ',')"), "1,4");
    EXPECT_EQ(Eval("NetDemo.echoes"), "3");
    EXPECT_EQ(Eval("NetDemo.protobufEchoes"), "1") << "the second hello travels as a protobuf message";
    // The server logs from its own process, possibly after the script has finished, so the line is
    // awaited rather than expected at once.
    EXPECT_TRUE(Until([&] { return server->Output().find("client 1: disconnected") != std::string::npos; }));
    std::string out = server->Output();
    EXPECT_NE(out.find("client 1: connected"), std::string::npos) << out;
    EXPECT_NE(out.find("client 1: echo"), std::string::npos) << out;
}

TEST_F(NetDemoTest, TheServerPushesCountersTheWayByteArrayReadsThem) {
    // The callback is installed before the connection opens, so no push can arrive without a
    // receiver. It reads a short, an int and a string in that order and joins them, for example as
    // "2 7 tick 7".
    ASSERT_EQ(Run(R"(
        pushes = {}
        GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostSocketReciveCallBack(function(b)
            local r = GameLib.socket.ByteArray.New()
            r:loadBytes(b)
            pushes[#pushes + 1] = r:readShort() .. " " .. r:readInt() .. " " .. r:readString()
        end)
        sock = GameLib.socket.SocketNative.New()
        sock:connect("127.0.0.1", )" + std::to_string(port) + ")"),
              "");
    // Each round calls handlerRecivePack before the pushes are counted.
    ASSERT_TRUE(Until([&] { return Number("#pushes") >= 2; }, [&] { ASSERT_EQ(Run("sock:handlerRecivePack()"), ""); }));
    // Two pushes in a row carry consecutive counters.
    ASSERT_EQ(Run("local id, n, text = pushes[1]:match('^(%d+) (%d+) (.*)$') first = {tonumber(id), tonumber(n), text}"
                  " second = tonumber(pushes[2]:match('^2 (%d+) '))"),
              "");
    EXPECT_EQ(Eval("first[1]"), "2");
    EXPECT_EQ(Eval("first[3] == 'tick ' .. first[2]"), "true");
    // The counters are compared with each other because the test does not fix which value the
    // first push carries.
    EXPECT_EQ(Eval("second - first[2]"), "1");
    ASSERT_EQ(Run("sock:close()"), "");
}
