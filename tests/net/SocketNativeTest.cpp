#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "LoopbackServer.h"
#include "NetScriptFixture.h"
#include "lua/LuaTypes.h"
#include "net/IoService.h"
#include "net/SocketNative.h"

using namespace QuillTest;
using namespace std::chrono_literals;
using GameLib::socket::SocketNative;

namespace {

// A script-made SocketNative whose hub callbacks record what the scripts receive:
// `events` lists "s<status>" and "b" in order, `bodies` the bodies as strings.
class SocketTest : public NetScriptFixture {
protected:
    // The tables and `sock` are Lua globals because every later Run or Eval is a chunk of its own
    // and could not see locals. `events` merges both callbacks into one list, which is what makes
    // the order of statuses and bodies testable.
    void SetUp() override {
        NetScriptFixture::SetUp();
        ASSERT_EQ(Run(R"(
            statuses, bodies, events = {}, {}, {}
            local hub = GameLib.hostLua.HostLuaDelegate.initstance
            hub:setLuaToHostSocketStatusCallBack(function(s)
                statuses[#statuses + 1] = s
                events[#events + 1] = "s" .. s
            end)
            hub:setLuaToHostSocketReciveCallBack(function(b)
                bodies[#bodies + 1] = b:str()
                events[#events + 1] = "b"
            end)
            sock = GameLib.socket.SocketNative.New()
        )"), "");
        // Fetches the native object behind the script value; the pop leaves the Lua stack as it
        // was. From here on the object has two owners, so clearing `sock` in Lua is not enough to
        // release it.
        lua_getglobal(vm->L(), "sock");
        socket = QuillLua::LuaType<std::shared_ptr<SocketNative>>::Get(vm->L(), -1);
        lua_pop(vm->L(), 1);
    }
    void TearDown() override {
        // Lets go of the C++ reference while the VM still exists, so that the fixture does not
        // keep the socket alive past the VM's teardown.
        socket.reset();
        NetScriptFixture::TearDown();
    }

    // An ASSERT in a helper returns from the helper only: a script error here marks the test as
    // failed, but the calling loop goes on until its own condition or time-out.
    void Pump() { ASSERT_EQ(Run("sock:handlerRecivePack()"), ""); }
    // Connects the script socket to the server and pumps until status 1 arrived.
    bool Connect(LoopbackServer& server, int client = 1, const std::string& host = "127.0.0.1") {
        // Waits for any change of the status list instead of for the text "1", so that it also
        // works for a reconnect, where "1,4" becomes "1,4,1". Callers that care about the exact
        // list compare it afterwards. `client` is the number the server's wait is given: 2 for a
        // second connection to the same server.
        std::string before = Statuses();
        if (!Run("sock:connect('" + host + "', " + std::to_string(server.port()) + ")").empty()) return false;
        if (!server.WaitForClient(client)) return false;
        return Until([&] { return Statuses() != before; }, [&] { Pump(); });
    }
    std::string Statuses() { return Eval("table.concat(statuses, ',')"); }
    std::string Events() { return Eval("table.concat(events, ' ')"); }
    int BodyCount() { return int(Number("#bodies")); }
    std::vector<std::string> Bodies() {
        // Lua lists start at 1, hence the loop bounds; the returned vector starts at 0.
        std::vector<std::string> out;
        for (int i = 1; i <= BodyCount(); ++i) out.push_back(Eval("bodies[" + std::to_string(i) + "]"));
        return out;
    }
    // Holds with n bodies or more, since one pump can deliver several. A test that must exclude
    // surplus bodies compares the whole list or the exact count after it.
    bool PumpUntilBodies(int n, std::chrono::milliseconds timeout = 10s) {
        return Until([&] { return BodyCount() >= n; }, [&] { Pump(); }, timeout);
    }

    LoopbackServer server;
    std::shared_ptr<SocketNative> socket;
};

// Puts several frames into one buffer, so that a single Write carries them and frame borders do
// not coincide with write borders.
ByteString Join(std::initializer_list<ByteString> parts) {
    ByteString out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST_F(SocketTest, FramesAreReassembledWhateverTheSegments) {
    ASSERT_TRUE(Connect(server));
    // Two frames in one segment, then a zero-length frame between two, then one frame
    // trickled a byte at a time.
    server.Write(Join({Frame("first"), Frame("second")}));
    ASSERT_TRUE(PumpUntilBodies(2));
    server.Write(Join({Frame("left"), Frame(""), Frame("right")}));
    // Four, not five: the zero-length frame gives the scripts no body, so the two from before plus
    // "left" and "right" make up the count.
    ASSERT_TRUE(PumpUntilBodies(4));
    std::string long_body(300, 'x');
    // The repeating alphabet makes a lost or swapped byte visible. A length of 300 is 0x012C, so
    // both header bytes (2C 01) are non-zero and a reader that ignored the second would go wrong.
    for (size_t i = 0; i < long_body.size(); ++i) long_body[i] = char('a' + i % 26);
    server.WriteInPieces(Join({Frame(long_body), Frame("tail")}), 1, 200us);
    ASSERT_TRUE(PumpUntilBodies(6));
    // One pump more than needed, so that a surplus body would turn up in the comparison.
    Pump();
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"first", "second", "left", "right", long_body, "tail"}));
}

TEST_F(SocketTest, BatchesOfMaxBachNumOldestFirst) {
    ASSERT_TRUE(Connect(server));
    ByteString stream;
    for (int i = 0; i < 100; ++i) {
        ByteString f = Frame("m" + std::to_string(i));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    server.Write(stream);
    // No pump step here: the receive thread must fill the queue alone. With all 100 bodies present
    // beforehand, the size of the first batch depends only on the limit and not on timing.
    ASSERT_TRUE(Until([&] { return socket->queuedCount() == 100; }));
    Pump();
    // One pump hands out at most maxBachNum bodies, 30 by default, and leaves the other 70 queued.
    ASSERT_EQ(BodyCount(), 30);
    EXPECT_EQ(socket->queuedCount(), 70u);
    // These three deliver 30, 30 and the last 10.
    Pump();
    Pump();
    Pump();
    ASSERT_EQ(BodyCount(), 100);
    auto bodies = Bodies();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(bodies[size_t(i)], "m" + std::to_string(i));
}

// A body that a script keeps after its callback stays whole while later batches arrive and
// the collector runs, and acts as a byte sequence everywhere one is taken.
TEST_F(SocketTest, KeptBodiesStayWholeAndActAsByteSequences) {
    ASSERT_EQ(Run(R"(
        kept = {}
        GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostSocketReciveCallBack(function(b) kept[#kept + 1] = b end)
    )"), "");
    ASSERT_TRUE(Connect(server));
    ByteString stream;
    for (int i = 0; i < 200; ++i) {
        ByteString f = Frame(std::string(size_t(1 + i * 7), char('a' + i % 26)));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    server.Write(stream);
    ASSERT_TRUE(Until([&] { return Number("#kept") >= 1; }, [&] { Pump(); }));
    ASSERT_TRUE(Until([&] { return Number("#kept") >= 200; }, [&] { Pump(); Run("collectgarbage()"); }));
    EXPECT_EQ(Eval(R"((function()
        for i = 1, 200 do
            local b = kept[i]
            local n = 1 + (i - 1) * 7
            if #b ~= n or b:len() ~= n or b:str() ~= string.rep(string.char(97 + (i - 1) % 26), n) then return "body " .. i end
            if b[1] ~= 97 + (i - 1) % 26 or b[n] ~= b[1] or b[0] ~= nil or b[n + 1] ~= nil then return "index " .. i end
        end
        local r = GameLib.socket.ByteArray.New()
        r:loadBytes(kept[2])  -- 8 bytes of 'b'
        if r:readInt() ~= 0x62626262 then return "ByteArray" end
        return tostring(kept[3]) .. " " .. type(kept[3])
    end)())"), "Bytes(15) userdata");
    // A received body goes back out as it came.
    ASSERT_EQ(Run("sock:send(kept[4])"), "");
    EXPECT_EQ(server.WaitForBytes(2 + 22), Frame(std::string(22, 'd')));
}

// Within one batch a failing callback is reported with its traceback and the rest is still
// delivered, and a callback that sets another receive callback hands the next body to it.
TEST_F(SocketTest, ABatchGoesOnPastAFailureAndFollowsAReplacedCallback) {
    ASSERT_EQ(Run(R"(
        got = {}
        local hub = GameLib.hostLua.HostLuaDelegate.initstance
        local function second(b) got[#got + 1] = "second:" .. b:str() end
        hub:setLuaToHostSocketReciveCallBack(function(b)
            local s = b:str()
            got[#got + 1] = "first:" .. s
            if s == "two" then error("bad body") end
            if s == "three" then hub:setLuaToHostSocketReciveCallBack(second) end
        end)
    )"), "");
    ASSERT_TRUE(Connect(server));
    server.Write(Join({Frame("one"), Frame("two"), Frame("three"), Frame("four"), Frame("five")}));
    ASSERT_TRUE(Until([&] { return socket->queuedCount() == 5; }));
    Pump();
    EXPECT_EQ(Eval("table.concat(got, ' ')"), "first:one first:two first:three second:four second:five");
    EXPECT_TRUE(ConsoleHas("socket的recive回调Error"));
    EXPECT_TRUE(ConsoleHas("bad body"));
    EXPECT_TRUE(ConsoleHas("stack traceback"));
    EXPECT_EQ(Run("assert(select('#', 1) == 1)"), "");  // the VM's stack is usable after the batch
}

TEST_F(SocketTest, MaxBachNumZeroDeliversNothingButReportsTheConnect) {
    ASSERT_EQ(Run("sock.maxBachNum = 0"), "");
    // Connect returns true only after a status has arrived, so this already shows that the batch
    // limit does not hold statuses back.
    ASSERT_TRUE(Connect(server));
    EXPECT_EQ(Statuses(), "1");
    server.Write(Join({Frame("a"), Frame("b")}));
    ASSERT_TRUE(Until([&] { return socket->queuedCount() == 2; }));
    Pump();
    EXPECT_EQ(BodyCount(), 0);
    EXPECT_EQ(socket->queuedCount(), 2u);
    // The limit is read again at a later pump: the two bodies were kept, not dropped, and come out
    // once it allows them.
    ASSERT_EQ(Run("sock.maxBachNum = 30"), "");
    Pump();
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SocketTest, SendFramesTheBody) {
    ASSERT_TRUE(Connect(server));
    ASSERT_EQ(Run(R"(
        local b = GameLib.socket.ByteArray.New()
        b:writeByte(1) b:writeShort(-2) b:writeShort(770)
        sock:send(b:getSendBytes())
    )"), "");
    // Seven bytes are the two-byte length 5 and the body: 1 as 01, -2 as FE FF, and 770, which is
    // 0x0302, as 02 03.
    ByteString wire = server.WaitForBytes(7);
    EXPECT_EQ(wire, (ByteString{0x05, 0x00, 0x01, 0xFE, 0xFF, 0x02, 0x03}));
    // A Lua string is a body too; the two frames arrive in order.
    ASSERT_EQ(Run("sock:send('hi')"), "");
    // The expected bytes start again with the first frame, because the server's record is
    // cumulative: 7 bytes plus 2 of length plus "hi" makes 11.
    EXPECT_EQ(server.WaitForBytes(11), (ByteString{0x05, 0x00, 0x01, 0xFE, 0xFF, 0x02, 0x03, 0x02, 0x00, 'h', 'i'}));
}

TEST_F(SocketTest, SendRefusesEmptyAndOversizedBodies) {
    // Not connected: silently nothing.
    ASSERT_EQ(Run("sock:send('abc')"), "");
    EXPECT_FALSE(ConsoleHas("发送数据包为空"));
    ASSERT_TRUE(Connect(server));
    ASSERT_EQ(Run("sock:send('')"), "");
    EXPECT_TRUE(ConsoleHas("发送数据包为空"));
    // 32768 is one more than a signed 16-bit length can hold. Unlike the empty body, which is only
    // logged, this one raises a script error that names both the size and the limit.
    std::string error = Run("sock:send(string.rep('x', 32768))");
    EXPECT_NE(error.find("32768"), std::string::npos) << error;
    EXPECT_NE(error.find("32767"), std::string::npos) << error;
    ASSERT_EQ(Run("sock:send(string.rep('y', 32767))"), "");  // the largest body that fits
    ByteString wire = server.WaitForBytes(2 + 32767);
    // Had a refused body left even a header behind, the stream would not begin with the length
    // 32767, which is 0x7FFF and travels as FF 7F.
    ASSERT_EQ(wire.size(), 2u + 32767u);  // nothing of the refused ones
    EXPECT_EQ(wire[0], 0xFF);
    EXPECT_EQ(wire[1], 0x7F);
    EXPECT_EQ(wire[2], 'y');
}

TEST_F(SocketTest, StatusOneOncePerConnectionAndBeforeItsBodies) {
    std::thread pusher;
    // Calls connect directly instead of through the helper, which would pump and report the status
    // before the two early frames are written.
    ASSERT_EQ(Run("sock:connect('127.0.0.1', " + std::to_string(server.port()) + ")"), "");
    ASSERT_TRUE(server.WaitForClient());
    server.Write(Join({Frame("early1"), Frame("early2")}));  // sent before the connect is reported
    ASSERT_TRUE(PumpUntilBodies(2));
    // Further pumps on the open connection must not report status 1 a second time.
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_EQ(Events(), "s1 b b");
    ASSERT_EQ(Run("sock:close()"), "");
    ASSERT_TRUE(Connect(server, 2));  // connect again after close
    server.Write(Frame("again"));
    ASSERT_TRUE(PumpUntilBodies(3));
    // The 4 comes from close. The second connection gets a status 1 of its own, again ahead of its
    // first body.
    EXPECT_EQ(Events(), "s1 b b s4 s1 b");
    EXPECT_EQ(Bodies().back(), "again");
}

TEST_F(SocketTest, CloseBeforeConnectReportsFour) {
    ASSERT_EQ(Run("sock:close() r = sock.isConnect"), "");
    // Nothing has pumped since the close, so the 4 is delivered from inside close itself, and even
    // for a socket that was never connected.
    EXPECT_EQ(Statuses(), "4");
    EXPECT_EQ(Eval("r"), "false");
}

TEST_F(SocketTest, CloseDropsQueuedBodiesAndEndsTheConnection) {
    // With a limit of one, the single pump below delivers "a" and leaves "b" and "c" in the queue
    // for close to discard.
    ASSERT_EQ(Run("sock.maxBachNum = 1"), "");
    ASSERT_TRUE(Connect(server));
    server.Write(Join({Frame("a"), Frame("b"), Frame("c")}));
    ASSERT_TRUE(Until([&] { return socket->queuedCount() == 3; }));
    Pump();
    ASSERT_EQ(Run("sock:close()"), "");
    EXPECT_EQ(socket->queuedCount(), 0u);
    ASSERT_TRUE(server.WaitForClientEnd());  // from here on nothing can reach the socket
    server.Write(Frame("after"));
    Pump();
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Statuses(), "1,4");
    EXPECT_EQ(Eval("sock.isConnect"), "false");
}

TEST_F(SocketTest, CloseDuringAReadLeavesNoThread) {
    GameLib::socket::IoService::Context();  // the process-wide I/O thread stays; count it in
    const int baseline = SettledThreadCount();
    ASSERT_TRUE(Connect(server));
    EXPECT_EQ(ThreadCountOnceItIs(baseline + 1), baseline + 1);
    // Half a body: the receive thread is waiting for the rest when close comes.
    server.Write(ByteString{100, 0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(Until([&] { return UnreadBytesAtClient(server.port()) == 0; }));  // the thread took what came
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Run("sock:close()"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
    EXPECT_EQ(ThreadCountOnceItIs(baseline), baseline);
    EXPECT_EQ(BodyCount(), 0);
    EXPECT_TRUE(server.WaitForClientEnd());
}

TEST_F(SocketTest, CloseInsideTheStatusCallbackLeavesNoThread) {
    GameLib::socket::IoService::Context();
    const int baseline = SettledThreadCount();
    ASSERT_EQ(Run(R"(
        GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostSocketStatusCallBack(function(s)
            statuses[#statuses + 1] = s
            if s == 1 then sock:close() end
        end)
    )"), "");
    ASSERT_TRUE(Connect(server));
    EXPECT_EQ(Statuses(), "1,4");
    EXPECT_EQ(ThreadCountOnceItIs(baseline), baseline);
    EXPECT_TRUE(server.WaitForClientEnd());
}

TEST_F(SocketTest, StopReceiveEndsTheRunAndAnotherResumesTheStream) {
    GameLib::socket::IoService::Context();
    const int baseline = SettledThreadCount();
    ASSERT_TRUE(Connect(server));
    ASSERT_EQ(Run("sock:stopReceive()"), "");
    EXPECT_EQ(ThreadCountOnceItIs(baseline), baseline);
    server.Write(Join({Frame("one"), Frame("two")}));
    // Both frames (10 bytes) lie at the socket, and nothing reads them without a run.
    ASSERT_TRUE(Until([&] { return UnreadBytesAtClient(server.port()) == 10; }));
    Pump();
    EXPECT_EQ(socket->queuedCount(), 0u);
    EXPECT_EQ(UnreadBytesAtClient(server.port()), 10);
    ASSERT_EQ(Run("sock:startReceive()"), "");
    ASSERT_TRUE(PumpUntilBodies(2));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(SocketTest, HundredThousandFramesAtOnceArriveInOrder) {
    // Counts in Lua instead of storing 100000 bodies. Each body begins with its own index, so a
    // lost, doubled or displaced frame shows up as a mismatch with `expected`. The raised limit
    // lets one pump deliver whatever is queued.
    ASSERT_EQ(Run(R"(
        sock.maxBachNum = 100000
        expected, received, misordered = 0, 0, 0
        local ByteArray = GameLib.socket.ByteArray
        GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostSocketReciveCallBack(function(b)
            local r = ByteArray.New()
            r:loadBytes(b)
            if r:readInt() ~= expected then misordered = misordered + 1 end
            expected = expected + 1
            received = received + 1
        end)
    )"), "");
    ASSERT_TRUE(Connect(server));
    const int kFrames = 100000;
    ByteString stream;
    stream.reserve(size_t(kFrames) * 10);
    for (int i = 0; i < kFrames; ++i) {
        // Ten bytes a frame: the length 8, then the index twice. The script reads only the first
        // copy.
        std::uint8_t f[10] = {8, 0};
        std::memcpy(f + 2, &i, 4);
        std::memcpy(f + 6, &i, 4);
        stream.insert(stream.end(), f, f + 10);
    }
    // A second thread writes the million bytes, so that the main thread can pump while they are
    // still on their way.
    std::thread writer([&] { server.Write(stream); });
    bool all = Until([&] { return Number("received") >= kFrames; }, [&] { Pump(); }, 60s);
    // Joined before the ASSERT, which may return from the test: destroying a thread that is still
    // joinable would terminate the process.
    writer.join();
    ASSERT_TRUE(all) << Number("received");
    EXPECT_EQ(Number("misordered"), 0);
}

TEST_F(SocketTest, PeerCloseMidBodyTurnsIsConnectFalseAndIdles) {
    ASSERT_TRUE(Connect(server));
    // After the whole frame comes a header for 10 bytes with only 4 of them, so the peer's end
    // falls inside a body.
    server.Write(Join({Frame("whole"), ByteString{10, 0, 'p', 'a', 'r', 't'}}));
    ASSERT_TRUE(PumpUntilBodies(1));
    server.DropClient();
    ASSERT_TRUE(Until([&] { return Eval("sock.isConnect") == "false"; }, [&] { Pump(); }));
    // The run stays until close, but idles: measure the process's CPU over a while.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(300ms);
    getrusage(RUSAGE_SELF, &after);
    // User plus system time of all threads of the process, in seconds; a thread that kept retrying
    // the dead connection would add to it.
    auto cpu = [](const rusage& r) { return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6; };
    EXPECT_LT(cpu(after) - cpu(before), 0.06);  // far below a spinning thread's 0.3 s
    Pump();
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"whole"}));
    ASSERT_EQ(Run("sock:close()"), "");
    // The peer's end gives no status of its own. The scripts see it in isConnect, and the 4
    // appears only with their own close.
    EXPECT_EQ(Statuses(), "1,4");
}

TEST_F(SocketTest, GarbageWithANegativeLengthShutsTheConnection) {
    ASSERT_TRUE(Connect(server));
    // A fixed seed, so that each run sends the same bytes.
    std::mt19937 random(7);
    ByteString garbage = Frame("good");
    for (int i = 0; i < 5; ++i) {  // frames of junk bodies, then a corrupt header
        // Lengths run from 1 to 50. Zero has to be excluded, because an empty frame yields no body
        // and the count of 6 below would not hold.
        ByteString junk(1 + random() % 50);
        for (auto& b : junk) b = std::uint8_t(random());
        ByteString f = Frame(junk);
        garbage.insert(garbage.end(), f.begin(), f.end());
    }
    garbage.push_back(0x00);
    garbage.push_back(0x80);  // length -32768
    for (int i = 0; i < 1000; ++i) garbage.push_back(std::uint8_t(random()));
    server.Write(garbage);
    // The error is looked for while pumping; the frames in front of the corrupt header are
    // delivered during the same wait or by the pump after it.
    ASSERT_TRUE(Until([&] { return ConsoleHas("监听收包错误ERROR："); }, [&] { Pump(); }));
    EXPECT_TRUE(ConsoleHas("监听收包错误ERROR：negative frame length -32768"));
    EXPECT_EQ(Eval("sock.isConnect"), "false");
    EXPECT_TRUE(server.WaitForClientEnd());
    Pump();
    ASSERT_EQ(BodyCount(), 6);  // every frame before the corrupt header
    EXPECT_EQ(Bodies().front(), "good");
    EXPECT_EQ(UnreadBytesAtClient(server.port()), -1);  // the connection is gone: nothing more can come
    Pump();
    EXPECT_EQ(BodyCount(), 6);  // nothing was taken from behind the corrupt header
}

TEST_F(SocketTest, FailedConnectsLogAndReportNothing) {
    int closedPort;
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left at 0, so bind lets the kernel pick a free one, and getsockname reads
        // back which one it was.
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        closedPort = ntohs(a.sin_port);
        ::close(fd);  // bound, never listened: nothing accepts there
    }
    struct Case {
        std::string host;
        int port;
        bool useDns;
    };
    // One way to fail per entry: refused, unknown name without and with isUseDns, an address of
    // the wrong family, and a port above the TCP maximum of 65535. Names under .invalid are
    // reserved and never resolve.
    const Case cases[] = {
        {"127.0.0.1", closedPort, false},
        {"no-such-host.invalid", 80, false},
        {"no-such-host.invalid", 80, true},
        {"::1", server.port(), false},  // an IPv6 address needs isUseDns
        {"127.0.0.1", 70000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        // Two cases share host and port, so a message left over from the first would satisfy the
        // second.
        ClearConsole();
        // The call itself raises no script error even for an impossible port; the failure shows
        // only in the console.
        ASSERT_EQ(Run("sock.isUseDns = " + std::string(c.useDns ? "true" : "false") + " sock:connect('" + c.host + "', " +
                      std::to_string(c.port) + ")"),
                  "");
        EXPECT_TRUE(Until([&] { return ConsoleHas("SocketNative.connect " + c.host + ":" + std::to_string(c.port) + " failed"); },
                          [&] { Pump(); }));
        Pump();
        EXPECT_EQ(Eval("sock.isConnect"), "false");
    }
    EXPECT_EQ(Statuses(), "");
}

TEST_F(SocketTest, UseDnsPicksTheFamilyOfTheAddress) {
    LoopbackServer v6(true);
    ASSERT_EQ(Run("sock.isUseDns = true"), "");
    ASSERT_TRUE(Connect(v6, 1, "::1"));
    EXPECT_EQ(Eval("sock.isConnect"), "true");
    v6.Write(Frame("over six"));
    ASSERT_TRUE(PumpUntilBodies(1));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"over six"}));
    ASSERT_EQ(Run("sock:close()"), "");
    // isUseDns is still true, so the IPv4 address takes the same route as the IPv6 one did. The
    // client number is 1 again because this is a different server, with no connection so far.
    ASSERT_TRUE(Connect(server, 1, "127.0.0.1"));  // the same object serves IPv4 next
    EXPECT_EQ(Statuses(), "1,4,1");
}

TEST_F(SocketTest, FieldsKeepTheirDefaultsAndConnectWhileConnectedChangesNothing) {
    EXPECT_EQ(Eval("sock.maxBachNum .. ',' .. sock.closeTimeOut .. ',' .. tostring(sock.isUseDns) .. ',' .. sock.port"),
              "30,60000,false,0");
    ASSERT_TRUE(Connect(server));
    EXPECT_EQ(Eval("sock.ip .. ':' .. sock.port"), "127.0.0.1:" + std::to_string(server.port()));
    LoopbackServer other;
    // The second connect is ignored without an error: ip, port and status list must still describe
    // the first connection.
    ASSERT_EQ(Run("sock:connect('127.0.0.1', " + std::to_string(other.port()) + ")"), "");
    EXPECT_FALSE(other.WaitForClient(1, 300ms));  // a second connection would have reached it by now
    Pump();
    EXPECT_EQ(Eval("sock.ip"), "127.0.0.1");
    EXPECT_EQ(Eval("sock.port"), std::to_string(server.port()));
    EXPECT_EQ(Eval("sock.isConnect"), "true");
    EXPECT_EQ(Statuses(), "1");
    EXPECT_NE(Run("sock.isConnect = false"), "");  // read-only
}

TEST_F(SocketTest, ReleasingAConnectedSocketEndsItsThreads) {
    GameLib::socket::IoService::Context();
    const int baseline = SettledThreadCount();
    ASSERT_TRUE(Connect(server));
    socket.reset();
    ASSERT_EQ(Run("sock = nil collectgarbage() collectgarbage()"), "");
    EXPECT_EQ(ThreadCountOnceItIs(baseline), baseline);
    EXPECT_TRUE(server.WaitForClientEnd());
    EXPECT_EQ(Statuses(), "1");  // released, not closed: no status
}

// What a frame on the virtual clock waits for: the connect, then a body from its first
// byte to its last; not an idle connection, nor bytes that nobody reads yet.
TEST_F(SocketTest, BusyWhileConnectingAndWhileABodyIsHalfReceived) {
    EXPECT_FALSE(socket->busy());  // nothing begun
    ASSERT_EQ(Run("sock:connect('127.0.0.1', " + std::to_string(server.port()) + ")"), "");
    ASSERT_TRUE(server.WaitForClient());
    // Without a pump the connect completes in the background, and the status waits for the next
    // handlerRecivePack.
    ASSERT_TRUE(Until([&] { return !socket->busy(); }));  // the connect has completed
    EXPECT_TRUE(socket->isConnect());
    EXPECT_EQ(Statuses(), "");  // done, not yet reported

    // Before the scripts have heard of the connect nobody reads: that waits for them.
    server.Write(Frame("early"));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(socket->busy());
    Pump();  // status 1; the receive thread starts
    ASSERT_TRUE(PumpUntilBodies(1));
    EXPECT_FALSE(socket->busy());  // idle connection

    // Half a frame: busy until the rest has come and the body is queued.
    ByteString frame = Frame(std::string(1000, 'h'));
    // The frame has 1002 bytes, so this part holds the header and 498 bytes of the body; 502 are
    // still to come.
    server.Write(ByteString(frame.begin(), frame.begin() + 500));
    ASSERT_TRUE(Until([&] { return socket->busy(); }));
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(socket->busy());  // still waiting for the other half
    EXPECT_EQ(socket->queuedCount(), 0u);
    server.Write(ByteString(frame.begin() + 500, frame.end()));
    ASSERT_TRUE(Until([&] { return !socket->busy(); }));
    // Only the large body: "early" has left the queue already, and nothing has pumped since.
    EXPECT_EQ(socket->queuedCount(), 1u);

    ASSERT_EQ(Run("sock:close()"), "");
    EXPECT_FALSE(socket->busy());  // a closed connection is not waited for

    // A refused connect ends being busy too: a port bound but not listening refuses.
    int bound = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(Run("sock:connect('127.0.0.1', " + std::to_string(ntohs(address.sin_port)) + ")"), "");
    // The descriptor is kept open until after this wait, so that the port stays taken and no other
    // process can start to listen on it.
    EXPECT_TRUE(Until([&] { return !socket->busy(); }));
    EXPECT_FALSE(socket->isConnect());
    ::close(bound);
}

namespace {
// The process that exits: connected sockets whose peer keeps writing to them, read by
// their receive threads.
[[noreturn]] void ExitWhileSocketEventsComeIn() {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &files);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener, 512) != 0) std::_Exit(3);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    constexpr int kSockets = 200;
    // Never released: exit destroys no socket; only what the I/O thread does runs on. Held
    // by a static so that a leak checker sees it still reachable at exit.
    static auto* sockets = new std::vector<std::unique_ptr<SocketNative>>();
    for (int i = 0; i < kSockets; ++i) {
        sockets->push_back(std::make_unique<SocketNative>());
        sockets->back()->connect("127.0.0.1", ntohs(addr.sin_port));
    }
    std::vector<int> peers;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (int(peers.size()) < kSockets && std::chrono::steady_clock::now() < deadline) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) peers.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    }
    for (auto& s : *sockets)
        while (!s->isConnect() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    for (auto& s : *sockets) {
        if (!s->isConnect()) std::_Exit(4);
        s->handlerRecivePack();  // reports the connect and starts the receive thread, which keeps reading
    }
    // Every byte is an event for the client's socket on the I/O thread, up to the end.
    std::thread([peers] {
        for (;;)
            for (int fd : peers) ::send(fd, "x", 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }).detach();
    std::this_thread::sleep_for(5ms);
    std::exit(0);
}
}  // namespace

// Connected sockets whose peer keeps writing while the process exits: the I/O thread
// handles their events until it is stopped, and it has to be stopped before the static
// objects go (asio's thread-local bookkeeping among them). A run that crashes on its way
// out fails here by its signal.
TEST(SocketExitTest, SocketEventsWhileTheProcessExitsLeaveItCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // each round a fresh process with its own I/O thread
    for (int round = 0; round < 12; ++round) {
        EXPECT_EXIT(ExitWhileSocketEventsComeIn(), ::testing::ExitedWithCode(0), "") << "round " << round;
    }
}
