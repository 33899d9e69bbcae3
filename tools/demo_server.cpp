// demo_server: a small game server for the demo game and for trying the game connection.
// It speaks the shell's framing (a signed 16-bit little-endian length, then the body) on
// a loopback port, echoes every body it receives, and pushes a counter packet to every
// client at a fixed interval. The first line it prints names its address.
//
//   demo_server [--port N] [--interval-ms N] [--seconds N]
//     --port N         port on 127.0.0.1 (default 0: any free port)
//     --interval-ms N  time between pushes (default 1000; 0 = no pushes)
//     --seconds N      stop after N seconds (default 0: run until interrupted)
//
// The push body, as the scripts read it with ByteArray:
//   readShort() -> 2 (message id), readInt() -> counter, readString() -> "tick <counter>"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/ByteArray.h"
#include "net/FrameAssembler.h"

namespace {
using Clock = std::chrono::steady_clock;
using GameLib::socket::ByteArray;
using GameLib::socket::FrameAssembler;

constexpr std::int16_t kPushMessageId = 2;
volatile std::sig_atomic_t stopRequested = 0;

struct Client {
    int fd;
    int id;
    FrameAssembler frames;
};

bool SendFrame(int fd, const VellumEngine::Bytes& body) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 + body.size());
    bytes.push_back(std::uint8_t(body.size() & 0xFF));
    bytes.push_back(std::uint8_t(body.size() >> 8));
    bytes.insert(bytes.end(), body.begin(), body.end());
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Reads what the client sent and echoes each complete body; false when the client is gone.
bool Serve(Client& c) {
    std::uint8_t chunk[64 * 1024];
    ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    GameLib::socket::BodyBatch bodies;
    bool corrupt = false;
    try {
        c.frames.Feed(chunk, size_t(n), bodies);
    } catch (const std::exception& e) {
        std::printf("client %d: %s, closing\n", c.id, e.what());
        corrupt = true;
    }
    while (!bodies.empty()) {
        const VellumEngine::BytesView body = bodies.Take();
        std::printf("client %d: echo %zu bytes\n", c.id, body.size);
        if (!SendFrame(c.fd, VellumEngine::Bytes(body.data, body.data + body.size))) return false;
    }
    return !corrupt;
}

VellumEngine::Bytes PushBody(int counter) {
    ByteArray b;
    b.writeShort(kPushMessageId);
    b.writeInt(counter);
    b.writeString("tick " + std::to_string(counter));
    return b.bytes();
}

int Usage(const char* why) {
    if (why) std::fprintf(stderr, "demo_server: %s\n", why);
    std::fprintf(stderr, "usage: demo_server [--port N] [--interval-ms N] [--seconds N]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    int port = 0, intervalMs = 1000, seconds = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") return Usage(nullptr), 0;
        if (i + 1 >= argc) return Usage(("missing value for " + arg).c_str());
        int* target = arg == "--port" ? &port : arg == "--interval-ms" ? &intervalMs : arg == "--seconds" ? &seconds : nullptr;
        if (!target) return Usage(("unknown option " + arg).c_str());
        char* end = nullptr;
        long v = std::strtol(argv[++i], &end, 10);
        if (*end || v < 0 || v > 65535 * 1000) return Usage(("bad value for " + arg).c_str());
        *target = int(v);
    }
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });

    int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(std::uint16_t(port));
    socklen_t len = sizeof addr;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listenFd, 16) != 0) {
        std::fprintf(stderr, "demo_server: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("demo_server listening on 127.0.0.1:%d\n", ntohs(addr.sin_port));

    std::vector<std::unique_ptr<Client>> clients;
    int nextId = 1, counter = 0;
    const auto start = Clock::now();
    auto nextPush = start + std::chrono::milliseconds(intervalMs);
    while (!stopRequested && (seconds == 0 || Clock::now() - start < std::chrono::seconds(seconds))) {
        std::vector<pollfd> fds{{listenFd, POLLIN, 0}};
        for (auto& c : clients) fds.push_back({c->fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 20);

        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                clients.push_back(std::make_unique<Client>(Client{fd, nextId++, {}}));
                std::printf("client %d: connected\n", clients.back()->id);
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            Client& c = *clients[i - 1];
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && !Serve(c)) {
                std::printf("client %d: disconnected\n", c.id);
                ::close(c.fd);
                c.fd = -1;
            }
        }
        std::erase_if(clients, [](const auto& c) { return c->fd < 0; });

        if (intervalMs > 0 && Clock::now() >= nextPush) {
            nextPush += std::chrono::milliseconds(intervalMs);
            ++counter;
            if (!clients.empty()) std::printf("push %d to %zu client(s)\n", counter, clients.size());
            for (auto& c : clients) SendFrame(c->fd, PushBody(counter));
        }
    }
    for (auto& c : clients) ::close(c->fd);
    ::close(listenFd);
    std::printf("demo_server stopped\n");
    return 0;
}
