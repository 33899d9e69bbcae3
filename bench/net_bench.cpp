// The game connection's costs against raw baselines in the same run:
//  - a ten-field message written and read back from Lua through ByteArray, against the
//    same script over a hand-written lua_CFunction codec;
//  - loopback throughput of 64-byte bodies to the Lua receive callback, against a raw
//    blocking read of the same framed stream;
//  - latency from the server's write to the Lua callback at 30 frames a second;
//  - CPU used by an idle connected socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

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
}

namespace {
using Clock = std::chrono::steady_clock;

double NowNs() { return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count()); }

int LuaNowNs(lua_State* L) {
    lua_pushnumber(L, NowNs());
    return 1;
}

// ---- the hand-written codec: a userdata buffer with one lua_CFunction per field ----

struct RawBuffer {
    std::vector<std::uint8_t> data;
    size_t pos = 0;
};
const char* kRawMeta = "bench.RawBuffer";

RawBuffer* Self(lua_State* L) { return static_cast<RawBuffer*>(luaL_checkudata(L, 1, kRawMeta)); }
template <class T>
int RawWrite(lua_State* L) {
    RawBuffer* b = Self(L);
    T v = T(luaL_checknumber(L, 2));
    if (b->pos + sizeof v > b->data.size()) b->data.resize(b->pos + sizeof v);
    std::memcpy(b->data.data() + b->pos, &v, sizeof v);
    b->pos += sizeof v;
    return 0;
}
int RawWriteBool(lua_State* L) {
    RawBuffer* b = Self(L);
    b->data.push_back(lua_toboolean(L, 2) ? 1 : 0);
    b->pos++;
    return 0;
}
int RawWriteString(lua_State* L) {
    RawBuffer* b = Self(L);
    size_t n = 0;
    const char* s = luaL_checklstring(L, 2, &n);
    std::int16_t len = std::int16_t(n);
    b->data.resize(b->pos + 2 + n);
    std::memcpy(b->data.data() + b->pos, &len, 2);
    std::memcpy(b->data.data() + b->pos + 2, s, n);
    b->pos += 2 + n;
    return 0;
}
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
    size_t n = std::min(size_t(std::max<std::int16_t>(len, 0)), b->data.size() - b->pos);
    lua_pushlstring(L, reinterpret_cast<const char*>(b->data.data() + b->pos), n);
    b->pos += n;
    return 1;
}
int RawGetSendBytes(lua_State* L) {
    RawBuffer* b = Self(L);
    lua_pushlstring(L, reinterpret_cast<const char*>(b->data.data()), b->data.size());
    return 1;
}
int RawLoadBytes(lua_State* L) {
    RawBuffer* b = Self(L);
    size_t n = 0;
    const char* s = luaL_checklstring(L, 2, &n);
    b->data.assign(s, s + n);
    b->pos = 0;
    return 0;
}
int RawGc(lua_State* L) {
    Self(L)->~RawBuffer();
    return 0;
}
int RawNew(lua_State* L) {
    new (lua_newuserdata(L, sizeof(RawBuffer))) RawBuffer();
    luaL_getmetatable(L, kRawMeta);
    lua_setmetatable(L, -2);
    return 1;
}

void OpenRawCodec(lua_State* L) {
    const luaL_Reg methods[] = {
        {"writeByte", RawWrite<std::uint8_t>},  {"writeBoolean", RawWriteBool},    {"writeShort", RawWrite<std::int16_t>},
        {"writeInt", RawWrite<std::int32_t>},   {"writeNumber", RawWrite<std::int64_t>}, {"writeString", RawWriteString},
        {"readUByte", RawRead<std::uint8_t>},   {"readBoolean", RawReadBool},      {"readShort", RawRead<std::int16_t>},
        {"readInt", RawRead<std::int32_t>},     {"readNumber", RawRead<std::int64_t>}, {"readString", RawReadString},
        {"getSendBytes", RawGetSendBytes},      {"loadBytes", RawLoadBytes},       {nullptr, nullptr}};
    luaL_newmetatable(L, kRawMeta);
    lua_newtable(L);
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

std::unique_ptr<QuillLua::LuaVM> MakeVM() {
    auto vm = std::make_unique<QuillLua::LuaVM>();
    Quillbase::ApiRegistry::Register(*vm);
    OpenRawCodec(vm->L());
    lua_register(vm->L(), "now_ns", LuaNowNs);
    return vm;
}

void RunMessage(benchmark::State& state, const char* codec) {
    auto vm = MakeVM();
    lua_State* L = vm->L();
    vm->DoString(std::string("message = loadstring([==[") + kMessageScript + "]==])(" + codec + ")");
    lua_getglobal(L, "message");
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    double check = 0;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_call(L, 0, 1);
        check = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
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
    void Accept() {
        if (client_ >= 0) ::close(client_);
        client_ = ::accept(listenFd_, nullptr, nullptr);
        int one = 1;
        ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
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
        std::memset(f + 2, i & 0xFF, kBodyBytes);
    }
    return stream;
}

// A script socket connected to the server, its receive callback counting bodies.
struct ScriptClient {
    std::unique_ptr<QuillLua::LuaVM> vm = MakeVM();
    std::shared_ptr<GameLib::socket::SocketNative> socket = std::make_shared<GameLib::socket::SocketNative>();
    int pumpRef = 0;

    explicit ScriptClient(FrameServer& server, const char* onBody) {
        GameLib::hostLua::HostLuaDelegate::initstance() = std::make_shared<GameLib::hostLua::HostLuaDelegate>();
        vm->DoString(std::string("received = 0 latencies = {} GameLib.hostLua.HostLuaDelegate.initstance:setLuaToHostSocketReciveCallBack(") +
                     onBody + ")");
        socket->maxBachNum = 1000000;
        socket->connect("127.0.0.1", server.port());
        server.Accept();
        while (!socket->isConnect()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        socket->handlerRecivePack();  // reports the connect and starts the receive thread
    }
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
        while (client.Global("received") < target && Clock::now() < deadline) client.socket->handlerRecivePack();
        writer.join();
    }
    if (client.Global("received") < target) state.SkipWithError("frames were lost");
    state.counters["frames/s"] = benchmark::Counter(double(kFramesPerRun), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Throughput_RawBlockingRead(benchmark::State& state) {
    FrameServer server;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(server.port()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        state.SkipWithError("the raw client could not connect");
        return;
    }
    int size = GameLib::socket::SocketNative::kSocketBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    server.Accept();
    auto stream = FrameStream(kFramesPerRun);
    auto readAll = [fd](void* p, size_t n) {
        for (size_t got = 0; got < n;) {
            ssize_t r = ::recv(fd, static_cast<char*>(p) + got, n - got, 0);
            if (r <= 0) return false;
            got += size_t(r);
        }
        return true;
    };
    long frames = 0;
    for (auto _ : state) {
        std::thread writer([&] { server.Write(stream); });
        bool whole = true;
        for (int i = 0; i < kFramesPerRun && whole; ++i) {
            std::int16_t len;
            whole = readAll(&len, 2) && len >= 0;
            if (!whole) break;
            std::vector<std::uint8_t> body(static_cast<size_t>(len));
            whole = readAll(body.data(), body.size());
            benchmark::DoNotOptimize(body.data());
            frames += whole;
        }
        if (!whole) ::shutdown(fd, SHUT_RDWR);  // the writer must not wait on a reader that stopped
        writer.join();
        if (!whole) {
            state.SkipWithError("the raw read ended before the stream did");
            break;
        }
    }
    ::close(fd);
    state.counters["frames/s"] = benchmark::Counter(double(kFramesPerRun), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Throughput_ScriptCallback)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Throughput_RawBlockingRead)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- latency at 30 frames a second; the main thread pumps every 100 microseconds ----

std::map<std::string, double> gFigures;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

constexpr int kLatencySamples = 90;

std::vector<std::uint8_t> StampedFrame() {
    std::vector<std::uint8_t> f(2 + 8);
    f[0] = 8;
    std::int64_t t = std::int64_t(NowNs());
    std::memcpy(f.data() + 2, &t, 8);
    return f;
}

void BM_Latency_ScriptCallback(benchmark::State& state) {
    FrameServer server;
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
                std::this_thread::sleep_until(next += std::chrono::microseconds(33333));
                server.Write(StampedFrame());
            }
            done = true;
        });
        while (client.Global("received") < kLatencySamples) {
            client.socket->handlerRecivePack();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        pacer.join();
    }
    std::vector<double> us;
    lua_State* L = client.vm->L();
    lua_getglobal(L, "latencies");
    for (int i = 1; i <= int(lua_objlen(L, -1)); ++i) {
        lua_rawgeti(L, -1, i);
        us.push_back(lua_tonumber(L, -1) / 1000.0);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    state.counters["median_us"] = gFigures["latency median"] = Percentile(us, 0.5);
    state.counters["p99_us"] = gFigures["latency p99"] = Percentile(us, 0.99);
}

void BM_Latency_RawBlockingRead(benchmark::State& state) {
    FrameServer server;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(server.port()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        state.SkipWithError("the raw client could not connect");
        return;
    }
    server.Accept();
    std::vector<double> us;
    bool whole = true;
    for (auto _ : state) {
        auto next = Clock::now();
        std::thread pacer([&] {
            for (int i = 0; i < kLatencySamples; ++i) {
                std::this_thread::sleep_until(next += std::chrono::microseconds(33333));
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
    state.counters["median_us"] = gFigures["raw latency median"] = Percentile(us, 0.5);
    state.counters["p99_us"] = gFigures["raw latency p99"] = Percentile(us, 0.99);
}
BENCHMARK(BM_Latency_ScriptCallback)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Latency_RawBlockingRead)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- CPU of an idle connected socket (the whole process, over two seconds) ----

double CpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double IdleCpuPercent() {
    double cpu = CpuSeconds();
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return 100.0 * (CpuSeconds() - cpu) / wall;
}

void BM_IdleConnectedSocketCpu(benchmark::State& state) {
    FrameServer server;
    ScriptClient client(server, "function(b) end");
    for (auto _ : state) state.counters["cpu_percent"] = gFigures["idle cpu percent"] = IdleCpuPercent();
}
// Baseline: the same process sleeping with no socket at all.
void BM_IdleProcessCpu(benchmark::State& state) {
    for (auto _ : state) state.counters["cpu_percent"] = gFigures["idle process cpu percent"] = IdleCpuPercent();
}
BENCHMARK(BM_IdleConnectedSocketCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleProcessCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters) counters[run.benchmark_name() + " " + name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times, counters;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* what, const std::string& a, const std::string& b) {
        if (reporter.times.count(a) && reporter.times.count(b) && reporter.times[b] > 0)
            std::printf("ratio %s: %.2f\n", what, reporter.times[a] / reporter.times[b]);
    };
    ratio("ByteArray message / raw lua_CFunction codec (target <= 2)", "BM_Message_ByteArray", "BM_Message_RawCFunctionCodec");
    auto& c = reporter.counters;
    const std::string script = "BM_Throughput_ScriptCallback/iterations:5/real_time frames/s";
    const std::string raw = "BM_Throughput_RawBlockingRead/iterations:5/real_time frames/s";
    if (c.count(script) && c.count(raw) && c[script] > 0)
        std::printf("throughput: script callback %.0f frames/s, raw blocking read %.0f frames/s, ratio raw/script %.2f\n", c[script],
                    c[raw], c[raw] / c[script]);
    if (gFigures.count("latency median"))
        std::printf("latency at 30 frames/s: median %.0f us, p99 %.0f us (raw read: median %.0f us, p99 %.0f us)\n",
                    gFigures["latency median"], gFigures["latency p99"], gFigures["raw latency median"], gFigures["raw latency p99"]);
    if (gFigures.count("idle cpu percent"))
        std::printf("idle connected socket: %.3f %% of a core (target < 1 %%); idle process without a socket: %.3f %%\n",
                    gFigures["idle cpu percent"], gFigures["idle process cpu percent"]);
    benchmark::Shutdown();
    return 0;
}
