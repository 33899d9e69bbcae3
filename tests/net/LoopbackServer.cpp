/*
 * Runs a small TCP server for tests on a thread of its own. Serve accepts clients and collects
 * what the current one sends, while the test thread writes to that client or waits on changed_ for
 * a condition. The mutex guards the client's descriptor, the client count, the end flag and the
 * received bytes, which both sides use. A new client replaces the previous one and starts with an
 * empty receive buffer.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace QuillTest {

// The length goes out low byte first: 300 bytes give 2C 01. Bodies meant as valid frames must stay
// within 32767 bytes, since a larger length sets the sign bit.
ByteString Frame(const ByteString& body) {
    ByteString out(2 + body.size());
    out[0] = std::uint8_t(body.size() & 0xFF);
    out[1] = std::uint8_t((body.size() >> 8) & 0xFF);
    std::copy(body.begin(), body.end(), out.begin() + 2);
    return out;
}

ByteString Frame(const std::string& body) { return Frame(ByteString(body.begin(), body.end())); }

LoopbackServer::LoopbackServer(bool ipv6) {
    listenFd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("test server: socket failed");
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays zero in the cleared address, so the system picks a free one at bind;
    // getsockname then reports which.
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *a;
    }
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listenFd_, 8) != 0)
        throw std::runtime_error(std::string("test server: bind/listen failed: ") + std::strerror(errno));
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    // The thread starts last, when the socket already listens and port_ is set, so a client can
    // connect as soon as the constructor returns.
    thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
    // Serve sees the flag after at most one 10 ms poll. The descriptors are closed after the join,
    // when the thread can no longer poll them.
    stopping_ = true;
    thread_.join();
    ::close(listenFd_);
    std::lock_guard lock(mutex_);
    if (clientFd_ >= 0) ::close(clientFd_);
}

void LoopbackServer::Serve() {
    std::uint8_t buffer[65536];
    while (!stopping_) {
        int client;
        {
            std::lock_guard lock(mutex_);
            // poll ignores a negative descriptor. Without this, an ended connection would report
            // readiness at once every round and the loop would spin.
            client = clientEnded_ ? -1 : clientFd_;
        }
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {client, POLLIN, 0}};
        if (::poll(fds, 2, 10) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lock(mutex_);
                if (clientFd_ >= 0) ::close(clientFd_);
                clientFd_ = fd;
                clientEnded_ = false;
                received_.clear();
                ++clients_;
                changed_.notify_all();
                // The client descriptor and its poll result were taken before the accept and
                // belong to the previous connection, so the round starts over.
                continue;
            }
        }
        if (client >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            // The receive runs without the lock, so a waiting or writing test thread is not held
            // up by it.
            ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
            std::lock_guard lock(mutex_);
            if (client != clientFd_) continue;
            if (n > 0) received_.insert(received_.end(), buffer, buffer + n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) clientEnded_ = true;
            changed_.notify_all();
        }
    }
}

// clients_ never goes down, so waiting for client 2 after a reconnect cannot be satisfied by the
// first connection. The result is false on a time-out.
bool LoopbackServer::WaitForClient(int n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return clients_ >= n; });
}

// Copies the descriptor under the lock but sends without it, so Serve can keep receiving while a
// large write is in progress. Sending stops when all bytes are out, the client is gone or 30
// seconds have passed.
void LoopbackServer::Write(const ByteString& bytes) {
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = clientFd_;
    }
    if (fd < 0) throw std::runtime_error("test server: no client to write to");
    std::size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test process.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            return;  // the client is gone
        }
    }
}

// The piece size must be above zero or the loop would not advance. Five bytes in pieces of 2 go
// out as 2, 2 and 1.
void LoopbackServer::WriteInPieces(const ByteString& bytes, std::size_t piece, std::chrono::microseconds pause) {
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = clientFd_;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // one segment per piece
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        Write(ByteString(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), at + piece))));
        std::this_thread::sleep_for(pause);
    }
}

// Returns a copy of everything since the client connected, also after a time-out, so callers check
// the size or content. Nothing is consumed: n counts from the start of the connection.
ByteString LoopbackServer::WaitForBytes(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return received_.size() >= n; });
    return received_;
}

bool LoopbackServer::WaitForClientEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return clientEnded_; });
}

void LoopbackServer::DropClient() {
    std::lock_guard lock(mutex_);
    // Shut down rather than closed: the descriptor number must not be reused while the
    // serving thread may still poll it. The next accept or the destructor closes it.
    if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
    // With the flag set, Serve leaves this descriptor out of its next poll, and WaitForClientEnd
    // is satisfied as well.
    clientEnded_ = true;
}

}  // namespace QuillTest
