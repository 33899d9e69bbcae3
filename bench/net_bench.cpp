// The game connection's costs against raw baselines in the same run:
//  - a ten-field message written and read back from Lua through ByteArray, against the
//    same script over a hand-written lua_CFunction codec;
//  - loopback throughput of 64-byte bodies to the Lua receive callback, against a raw
//    buffered reader handing each body of the same framed stream to a Lua function;
//  - latency from the server's write to the Lua callback, with the main thread polling
//    every 100 microseconds (the transport's own delay) and once per frame at 30 frames a
//    second (what a game sees), against a raw blocking read;
//  - CPU of the player running an idle game with a connected socket for 10 s of real time,
//    against the same idle game without a socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "BenchRatio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "boot/HostLuaDelegate.h"
#include "lua/LuaBinder.h"
#include "lua/LuaVM.h"
#include "net/SocketNative.h"
#include "script/ApiRegistry.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lualib.h>
}

// Pairs each measured path with a baseline built on the same helpers, so that a ratio compares
// like with like. Both codecs run one Lua script, both stream readers consume what FrameServer
// sends, and both idle games are the same generated Lua file. In the socket benchmarks the server
// writes from a second thread while the benchmark thread polls or blocks, and state passes back
// through Lua globals or counters. main then looks the results up by benchmark name and turns the
// ratios into the exit code.
extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

// Steady time as a double, which holds whole nanoseconds exactly up to 2^53, about 104 days of
// clock value. Server stamps and arrival times both come from here, so their difference is a true
// interval.
double NowNs() { return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count()); }

int LuaNowNs(lua_State* L) {
    lua_pushnumber(L, NowNs());
    return 1;
}

// ---- the hand-written codec: a userdata buffer with one lua_CFunction per field ----

struct RawBuffer {
    // Bytes in host order, since values are copied in and out with memcpy.
    std::vector<std::uint8_t> data;
    // One cursor serves both writing and reading, so a buffer that was just written has to go
    // through loadBytes before it can be read from the start.
    size_t pos = 0;
};
// Registry key of the metatable. Creation and the type check in Self must use the same key.
const char* kRawMeta = "bench.RawBuffer";

// luaL_checkudata raises a Lua error when argument 1 is not a userdata with this metatable, so the
// cast is reached only for a RawBuffer.
RawBuffer* Self(lua_State* L) { return static_cast<RawBuffer*>(luaL_checkudata(L, 1, kRawMeta)); }
// Writes a fixed-size field at the cursor. Lua numbers are doubles, so 64-bit values keep their
// exact value only up to 2^53; the 9876543210 of the test message is well inside that.
template <class T>
int RawWrite(lua_State* L) {
    RawBuffer* b = Self(L);
    T v = T(luaL_checknumber(L, 2));
    // Grows only when the field would pass the end. On an empty buffer a 16-bit value gives 0 + 2
    // > 0, so the size becomes 2 and the cursor moves to 2.
    if (b->pos + sizeof v > b->data.size()) b->data.resize(b->pos + sizeof v);
    std::memcpy(b->data.data() + b->pos, &v, sizeof v);
    b->pos += sizeof v;
    return 0;
}
int RawWriteBool(lua_State* L) {
    RawBuffer* b = Self(L);
    // Appends instead of writing at the cursor, so it relies on the cursor standing at the end of
    // the data, as it does while a message is being built.
    b->data.push_back(lua_toboolean(L, 2) ? 1 : 0);
    b->pos++;
    return 0;
}
// Writes a 16-bit byte count followed by the bytes without a terminator: "player" takes 2 + 6 = 8
// bytes.
int RawWriteString(lua_State* L) {
    RawBuffer* b = Self(L);
    size_t n = 0;
    const char* s = luaL_checklstring(L, 2, &n);
    std::int16_t len = std::int16_t(n);
    // Sets the exact end, so data beyond the new string is dropped, unlike in RawWrite, which
    // never shrinks the buffer.
    b->data.resize(b->pos + 2 + n);
    std::memcpy(b->data.data() + b->pos, &len, 2);
    std::memcpy(b->data.data() + b->pos + 2, s, n);
    b->pos += 2 + n;
    return 0;
}
// Reads a fixed-size field at the cursor, the mirror of RawWrite. The bounds check comes before
// the copy, and luaL_error does not return, so a short buffer ends the script call with the cursor
// unmoved.
template <class T>
int RawRead(lua_State* L) {
    RawBuffer* b = Self(L);
    if (b->pos + sizeof(T) > b->data.size()) return luaL_error(L, "end of data");
    T v;
    std::memcpy(&v, b->data.data() + b->pos, sizeof v);
    b->pos += sizeof v;
    lua_pushnumber(L, lua_Number(v));
    return 1;
}
int RawReadBool(lua_State* L) {
    RawBuffer* b = Self(L);
    if (b->pos + 1 > b->data.size()) return luaL_error(L, "end of data");
    lua_pushboolean(L, b->data[b->pos++] != 0);
    return 1;
}
int RawReadString(lua_State* L) {
    RawBuffer* b = Self(L);
    if (b->pos + 2 > b->data.size()) return luaL_error(L, "end of data");
    std::int16_t len;
    std::memcpy(&len, b->data.data() + b->pos, 2);
    b->pos += 2;
    // A negative length counts as 0 and a length beyond the data is clipped: a count of 10 with 4
    // bytes left yields a 4-byte string, not an error.
    size_t n = std::min(size_t(std::max<std::int16_t>(len, 0)), b->data.size() - b->pos);
    lua_pushlstring(L, reinterpret_cast<const char*>(b->data.data() + b->pos), n);
    b->pos += n;
    return 1;
}
int RawGetSendBytes(lua_State* L) {
    RawBuffer* b = Self(L);
    // Hands over the whole buffer whatever the cursor says. lua_pushlstring copies the bytes, so
    // the Lua string stays valid after the buffer changes or is collected.
    lua_pushlstring(L, reinterpret_cast<const char*>(b->data.data()), b->data.size());
    return 1;
}
int RawLoadBytes(lua_State* L) {
    RawBuffer* b = Self(L);
    size_t n = 0;
    const char* s = luaL_checklstring(L, 2, &n);
    // Replaces the old contents and rewinds the cursor, which makes the buffer ready for reading.
    b->data.assign(s, s + n);
    b->pos = 0;
    return 0;
}
// Lua frees the userdata block itself but knows nothing of the vector's heap memory, so the
// destructor has to be run by hand.
int RawGc(lua_State* L) {
    Self(L)->~RawBuffer();
    return 0;
}
int RawNew(lua_State* L) {
    // Constructs the object in memory owned by Lua before the metatable is attached, so __gc can
    // only meet a constructed RawBuffer.
    new (lua_newuserdata(L, sizeof(RawBuffer))) RawBuffer();
    luaL_getmetatable(L, kRawMeta);
    lua_setmetatable(L, -2);
    return 1;
}

// Publishes a global RawBuffer table with a New function and the method names the message script
// calls, which lets that script take either codec. The Lua stack is left as it was found.
void OpenRawCodec(lua_State* L) {
    const luaL_Reg methods[] = {
        {"writeByte", RawWrite<std::uint8_t>},  {"writeBoolean", RawWriteBool},    {"writeShort", RawWrite<std::int16_t>},
        {"writeInt", RawWrite<std::int32_t>},   {"writeNumber", RawWrite<std::int64_t>}, {"writeString", RawWriteString},
        {"readUByte", RawRead<std::uint8_t>},   {"readBoolean", RawReadBool},      {"readShort", RawRead<std::int16_t>},
        {"readInt", RawRead<std::int32_t>},     {"readNumber", RawRead<std::int64_t>}, {"readString", RawReadString},
        {"getSendBytes", RawGetSendBytes},      {"loadBytes", RawLoadBytes},       {nullptr, nullptr}};
    luaL_newmetatable(L, kRawMeta);
    lua_newtable(L);
    // With a null library name luaL_register fills the table on top of the stack, here the one
    // that becomes __index.
    luaL_register(L, nullptr, methods);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, RawGc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, RawNew);
    lua_setfield(L, -2, "New");
    lua_setglobal(L, "RawBuffer");
}

// One round trip of the ten-field message, the same script for both codecs.
const char* kMessageScript = R"(
local Codec = ...
return function()
    local w = Codec.New()
    w:writeShort(1001) w:writeInt(123456) w:writeByte(7) w:writeBoolean(true) w:writeNumber(9876543210)
    w:writeString("player") w:writeShort(-3) w:writeInt(42) w:writeString("hello world") w:writeNumber(-5)
    local r = Codec.New()
    r:loadBytes(w:getSendBytes())
    return r:readShort() + r:readInt() + r:readUByte() + (r:readBoolean() and 1 or 0) + r:readNumber()
         + #r:readString() + r:readShort() + r:readInt() + #r:readString() + r:readNumber()
end
)";

// Every VM gets the engine API, the raw codec and now_ns, so the two codecs are measured in the
// same Lua environment.
std::unique_ptr<QuillLua::LuaVM> MakeVM() {
    auto vm = std::make_unique<QuillLua::LuaVM>();
    Quillbase::ApiRegistry::Register(*vm);
    OpenRawCodec(vm->L());
    lua_register(vm->L(), "now_ns", LuaNowNs);
    return vm;
}

// Times one codec, given as a Lua expression that names its table. The script is compiled once,
// outside the timed loop, and the loop runs only the closure it returns.
void RunMessage(benchmark::State& state, const char* codec) {
    auto vm = MakeVM();
    lua_State* L = vm->L();
    // The level-two long brackets carry the script through loadstring unescaped. The second call
    // passes the codec as the chunk's "..." and stores the returned closure in the global message.
    vm->DoString(std::string("message = loadstring([==[") + kMessageScript + "]==])(" + codec + ")");
    lua_getglobal(L, "message");
    // luaL_ref pops the function and keeps it in the registry, so each iteration fetches it by
    // integer instead of looking up a global by name.
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    double check = 0;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_call(L, 0, 1);
        check = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    // The sum the script must return, 9876667726, with 6 and 11 being the lengths of "player" and
    // "hello world". It is checked once, on the last iteration's result, to keep the comparison
    // out of the timing.
    if (check != 1001 + 123456 + 7 + 1 + 9876543210.0 + 6 - 3 + 42 + 11 - 5) state.SkipWithError("the message did not come back");
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void BM_Message_ByteArray(benchmark::State& state) { RunMessage(state, "GameLib.socket.ByteArray"); }
void BM_Message_RawCFunctionCodec(benchmark::State& state) { RunMessage(state, "RawBuffer"); }
BENCHMARK(BM_Message_ByteArray);
BENCHMARK(BM_Message_RawCFunctionCodec);

// ---- a framing server on the loopback interface ----

class FrameServer {
public:
    // The zeroed address leaves port 0, so the system picks a free port and getsockname tells
    // which. Once listening, the kernel completes connections into the backlog, so a client can
    // connect and then have Accept called on the same thread.
    FrameServer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), len);
        ::listen(listenFd_, 4);
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~FrameServer() {
        if (client_ >= 0) ::close(client_);
        ::close(listenFd_);
    }
    int port() const { return port_; }
    // Blocks until a client has connected, and closes the previous one first, so the server holds
    // one client at a time. TCP_NODELAY sends small frames at once; without it they could be held
    // back and distort the latency figures.
    void Accept() {
        if (client_ >= 0) ::close(client_);
        client_ = ::accept(listenFd_, nullptr, nullptr);
        int one = 1;
        ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    // send may take only part of the bytes, hence the loop. It blocks while the socket buffers are
    // full, so large streams need a reader on another thread. A failed send ends the call
    // silently, and MSG_NOSIGNAL keeps a closed peer from killing the process with SIGPIPE.
    void Write(const std::vector<std::uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += size_t(n);
        }
    }

private:
    int listenFd_ = -1, client_ = -1, port_ = 0;
};

constexpr int kBodyBytes = 64;
constexpr int kFramesPerRun = 100000;

std::vector<std::uint8_t> FrameStream(int frames) {
    std::vector<std::uint8_t> stream(size_t(frames) * (2 + kBodyBytes));
    for (int i = 0; i < frames; ++i) {
        std::uint8_t* f = stream.data() + size_t(i) * (2 + kBodyBytes);
        f[0] = kBodyBytes;
        f[1] = 0;
        // Every body differs, as a game's do (a sequence number at least): a Lua string of
        // the raw side is then a new string, not one found among those made before.
        std::memset(f + 2, i & 0xFF, kBodyBytes);
        std::memcpy(f + 2, &i, sizeof i);
    }
    return stream;
}

// A script socket connected to the server, its receive callback counting bodies.
struct ScriptClient {
    std::unique_ptr<QuillLua::LuaVM> vm = MakeVM();
    std::shared_ptr<GameLib::socket::SocketNative> socket = std::make_shared<GameLib::socket::SocketNative>();
    int pumpRef = 0;

    explicit ScriptClient(FrameServer& server, const char* onBody) {
        // A new delegate for each client, put in place before the script registers its callback,
        // so that no callback from an earlier client's VM is carried over.
        GameLib::hostLua::HostLuaDelegate::initstance() = std::make_shared<GameLib::hostLua::HostLuaDelegate>();
        vm->DoString(std::string("received = 0 latencies = {} GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostSocketReciveCallBack(") +
                     onBody + ")");
        socket->maxBachNum = 1000000;
        socket->connect("127.0.0.1", server.port());
        server.Accept();
        while (!socket->isConnect()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        socket->handlerRecivePack();  // reports the connect and starts the receive thread
    }
    // Closes the socket while the VM and its callback still exist, since members are destroyed
    // only after this body.
    ~ScriptClient() { socket->close(); }
    double Global(const char* name) {
        lua_getglobal(vm->L(), name);
        double v = lua_tonumber(vm->L(), -1);
        lua_pop(vm->L(), 1);
        return v;
    }
};

void BM_Throughput_ScriptCallback(benchmark::State& state) {
    FrameServer server;
    ScriptClient client(server, "function(b) received = received + 1 end");
    auto stream = FrameStream(kFramesPerRun);
    double target = 0;
    for (auto _ : state) {
        target += kFramesPerRun;
        std::thread writer([&] { server.Write(stream); });
        auto deadline = Clock::now() + std::chrono::seconds(60);
        // The clock is read now and then only: the loop is what the measure is about.
        for (unsigned polls = 1; client.Global("received") < target; ++polls) {
            client.socket->handlerRecivePack();
            if (polls % 4096 == 0 && Clock::now() > deadline) break;
        }
        writer.join();
    }
    if (client.Global("received") < target) state.SkipWithError("frames were lost");
    state.counters["frames/s"] = benchmark::Counter(double(kFramesPerRun), benchmark::Counter::kIsIterationInvariantRate);
}

// A plain blocking loopback connection to port, or -1.
int ConnectRaw(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// What a good raw program does: one recv of up to 64 KiB at a time, the frames split in
// place, each body handed to a Lua function (the same as the script's) through lua_pcall
// with a traceback handler set up once, as a Lua string.
void BM_Throughput_RawBufferedRead(benchmark::State& state) {
    FrameServer server;
    int fd = ConnectRaw(server.port());
    if (fd < 0) return state.SkipWithError("the raw client could not connect");
    int size = GameLib::socket::SocketNative::kSocketBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    server.Accept();
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "received = 0 onBody = function(b) received = received + 1 end");
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    const int handler = lua_gettop(L);
    lua_getglobal(L, "onBody");
    const int onBody = lua_gettop(L);
    auto stream = FrameStream(kFramesPerRun);
    std::vector<char> buffer(64 * 1024);
    size_t kept = 0;  // bytes of an unfinished frame at the buffer's start
    bool whole = true;
    for (auto _ : state) {
        std::thread writer([&] { server.Write(stream); });
        for (int frames = 0; frames < kFramesPerRun && whole;) {
            ssize_t r = ::recv(fd, buffer.data() + kept, buffer.size() - kept, 0);
            if (r <= 0) {
                whole = false;
                break;
            }
            const char* p = buffer.data();
            const char* end = p + kept + size_t(r);
            while (end - p >= 2) {
                std::int16_t len;
                std::memcpy(&len, p, 2);
                if (len < 0) {
                    whole = false;
                    break;
                }
                if (end - p < 2 + len) break;
                if (len > 0) {
                    lua_pushvalue(L, onBody);
                    lua_pushlstring(L, p + 2, size_t(len));
                    if (lua_pcall(L, 1, 0, handler) != 0) lua_pop(L, 1);
                    ++frames;
                }
                p += 2 + len;
            }
            kept = size_t(end - p);
            std::memmove(buffer.data(), p, kept);
        }
        if (!whole) ::shutdown(fd, SHUT_RDWR);  // the writer must not wait on a reader that stopped
        writer.join();
        if (!whole) {
            state.SkipWithError("the raw read ended before the stream did");
            break;
        }
    }
    lua_getglobal(L, "received");
    if (whole && lua_tonumber(L, -1) != double(state.iterations()) * kFramesPerRun) state.SkipWithError("the raw read lost frames");
    lua_close(L);
    ::close(fd);
    state.counters["frames/s"] = benchmark::Counter(double(kFramesPerRun), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Throughput_ScriptCallback)->Iterations(1)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Throughput_RawBufferedRead)->Iterations(1)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- latency of frames sent every 37 ms; the main thread polls every range(0) us ----


double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

constexpr int kLatencySamples = 90;
// The server sends off the game's frame beat (37 ms against 33.3 ms), so that arrivals fall
// at every point of a frame, as they do in a game.
constexpr int kSendPeriodUs = 37000;

// The stamp is taken when the frame is built, just before the write, so the measured latency
// includes the send itself. The body is one 64-bit integer, read back by readNumber or memcpy.
std::vector<std::uint8_t> StampedFrame() {
    std::vector<std::uint8_t> f(2 + 8);
    f[0] = 8;
    std::int64_t t = std::int64_t(NowNs());
    std::memcpy(f.data() + 2, &t, 8);
    return f;
}

void BM_Latency_ScriptCallback(benchmark::State& state) {
    FrameServer server;
    // The callback loads the body into a ByteArray before it reads the clock, so that cost counts
    // as part of the latency.
    ScriptClient client(server, R"(function(b)
        local r = GameLib.socket.ByteArray.New()
        r:loadBytes(b)
        latencies[#latencies + 1] = now_ns() - r:readNumber()
        received = received + 1
    end)");
    for (auto _ : state) {
        auto next = Clock::now();
        std::atomic<bool> done{false};
        std::thread pacer([&] {
            for (int i = 0; i < kLatencySamples; ++i) {
                // Sleeping until absolute times keeps the 37 ms beat from drifting by the time
                // each write takes. The 90 samples take about 3.3 s.
                std::this_thread::sleep_until(next += std::chrono::microseconds(kSendPeriodUs));
                server.Write(StampedFrame());
            }
            done = true;
        });
        const auto poll = std::chrono::microseconds(state.range(0));
        // received is not reset between iterations, so this loop depends on the single iteration
        // set at registration. The poll times are absolute too, so a late poll does not shift the
        // ones after it.
        for (auto frame = Clock::now(); client.Global("received") < kLatencySamples;) {
            client.socket->handlerRecivePack();
            std::this_thread::sleep_until(frame += poll);
        }
        pacer.join();
    }
    std::vector<double> us;
    lua_State* L = client.vm->L();
    lua_getglobal(L, "latencies");
    // Lua arrays start at 1. The stored values are nanoseconds and are reported in microseconds.
    for (int i = 1; i <= int(lua_objlen(L, -1)); ++i) {
        lua_rawgeti(L, -1, i);
        us.push_back(lua_tonumber(L, -1) / 1000.0);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    state.counters["median_us"] = Percentile(us, 0.5);
    state.counters["p99_us"] = Percentile(us, 0.99);
}

void BM_Latency_RawBlockingRead(benchmark::State& state) {
    FrameServer server;
    int fd = ConnectRaw(server.port());
    if (fd < 0) return state.SkipWithError("the raw client could not connect");
    server.Accept();
    std::vector<double> us;
    bool whole = true;
    for (auto _ : state) {
        auto next = Clock::now();
        std::thread pacer([&] {
            for (int i = 0; i < kLatencySamples; ++i) {
                std::this_thread::sleep_until(next += std::chrono::microseconds(kSendPeriodUs));
                server.Write(StampedFrame());
            }
        });
        for (int i = 0; i < kLatencySamples && whole; ++i) {
            std::uint8_t f[10];
            size_t got = 0;
            while (got < sizeof f) {
                ssize_t r = ::recv(fd, f + got, sizeof f - got, 0);
                if (r <= 0) break;
                got += size_t(r);
            }
            whole = got == sizeof f;
            if (!whole) break;
            std::int64_t t;
            std::memcpy(&t, f + 2, 8);
            us.push_back((NowNs() - double(t)) / 1000.0);
        }
        pacer.join();
        if (!whole) {
            state.SkipWithError("the raw read ended before the stamped frames did");
            break;
        }
    }
    ::close(fd);
    if (!whole) return;
    state.counters["median_us"] = Percentile(us, 0.5);
    state.counters["p99_us"] = Percentile(us, 0.99);
}
BENCHMARK(BM_Latency_ScriptCallback)->Arg(100)->Arg(33333)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Latency_RawBlockingRead)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- CPU of the player with an idle game, with and without a connected socket ----

// Runs the player for 10 s of real time (300 frames at the game's 30 frames a second) on a
// game whose Start connects to port (0: no socket) and whose gameTick polls the socket as
// games do; returns the player's CPU seconds.
double PlayerCpuSeconds(int port) {
    namespace fs = std::filesystem;
    // Process id and port in the name keep concurrent benchmark processes, and the runs with and
    // without a socket, out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("quillbase-idle-bench-" + std::to_string(::getpid()) + "-" + std::to_string(port));
    fs::create_directories(dir / "ShippedContent/gamelua");
    // The temporary stream is closed at the end of this statement, so the script is fully written
    // before the player starts.
    std::ofstream(dir / "ShippedContent/gamelua/Game.lua")
        << "local port = " << port << "\n"
           "local sock\n"
           "function Start()\n"
           "  if port > 0 then sock = GameLib.socket.SocketNative.New() sock:connect('127.0.0.1', port) end\n"
           "end\n"
           "function gameTick(dt) if sock then sock:handlerRecivePack() end end\n";
    const std::string data = dir.string(), persistent = (dir / "persistent").string();
    std::vector<std::string> args = {QB_PLAYER_PATH, "--data", data, "--persistent", persistent, "--frames", "300"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go out of scope before the
    // spawn. The list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Stays -1 when the spawn fails, the player exits with a nonzero code or a signal ends it;
    // callers take a negative value as failure.
    double cpu = -1;
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        // wait4 reports the usage of this one child, so earlier player runs do not add to the
        // figure. User and system time are summed: 0.25 s and 0.05 s give 0.30 s.
        wait4(pid, &status, 0, &usage);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    posix_spawn_file_actions_destroy(&quiet);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return cpu;
}

void BM_IdleGameWithSocketCpu(benchmark::State& state) {
    FrameServer server;
    double cpu = 0;
    for (auto _ : state) {
        // Accept blocks until the player's Start connects, while this thread waits for the player
        // to exit, so the two need separate threads. The server sends nothing, which keeps the
        // connection idle.
        std::thread accept([&] { server.Accept(); });
        cpu = PlayerCpuSeconds(server.port());
        accept.join();
    }
    if (cpu < 0) state.SkipWithError("the player failed");
    state.counters["cpu_ms"] = cpu * 1e3;
}
// Baseline: the same idle game without a socket.
void BM_IdleGameCpu(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) cpu = PlayerCpuSeconds(0);
    if (cpu < 0) state.SkipWithError("the player failed");
    state.counters["cpu_ms"] = cpu * 1e3;
}
BENCHMARK(BM_IdleGameWithSocketCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleGameCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QuillBench::Initialize(argc, argv, QuillBench::Order::Interleaved);
    QuillBench::FigureReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\n");
    int over = 0;
    over += QuillBench::PrintFigure("ByteArray message / raw lua_CFunction codec", r.Time("BM_Message_ByteArray"),
                                    r.Time("BM_Message_RawCFunctionCodec"), 2, "ns");
    // Throughput as time per frame: the raw read's rate over the script's, the median of five runs.
    const std::string throughput = "/iterations:1/repeats:5/real_time";
    const double script = r.Counter("BM_Throughput_ScriptCallback" + throughput, "frames/s");
    const double raw = r.Counter("BM_Throughput_RawBufferedRead" + throughput, "frames/s");
    auto perFrame = [](std::vector<double> rates) {
        for (double& v : rates) v = v > 0 ? 1e9 / v : 0;
        return rates;
    };
    if (script > 0 && raw > 0)
        over += QuillBench::PrintFigure("64-byte frames to the script callback, time per frame", 1e9 / script, 1e9 / raw, 1.5, "ns",
                                        QuillBench::RatioRange(perFrame(r.Counters("BM_Throughput_ScriptCallback" + throughput, "frames/s")),
                                                               perFrame(r.Counters("BM_Throughput_RawBufferedRead" + throughput, "frames/s"))));
    const std::string latency = "/iterations:1/real_time";
    for (const char* poll : {"100", "33333"})
        QuillBench::PrintFigure(std::string("latency median, main thread polling every ") + poll + " us",
                                r.Counter(std::string("BM_Latency_ScriptCallback/") + poll + latency, "median_us"),
                                r.Counter("BM_Latency_RawBlockingRead" + latency, "median_us"), 0, "us");
    over += QuillBench::PrintFigure("player CPU over 10 s, idle game with a connected socket",
                                    r.Counter("BM_IdleGameWithSocketCpu" + latency, "cpu_ms"),
                                    r.Counter("BM_IdleGameCpu" + latency, "cpu_ms"), 1.1, "ms");
    benchmark::Shutdown();
    return over ? 1 : 0;
}
