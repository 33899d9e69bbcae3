#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QuillTest {

using ByteString = std::vector<std::uint8_t>;

// A frame of the game connection: signed 16-bit little-endian length, then the body.
ByteString Frame(const ByteString& body);
ByteString Frame(const std::string& body);

// A TCP server on the loopback interface for one client at a time, run by the test.
// Everything the client sends is collected; writes go to the current client. Every wait
// is bounded by its time-out.
class LoopbackServer {
public:
    explicit LoopbackServer(bool ipv6 = false);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // Waits until the n-th client (1-based, counting every accept) has connected.
    bool WaitForClient(int n = 1, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Writes everything to the current client (blocking; may be called from any thread).
    void Write(const ByteString& bytes);
    // Writes the bytes in pieces of `piece` bytes, pausing between pieces.
    void WriteInPieces(const ByteString& bytes, std::size_t piece, std::chrono::microseconds pause);
    // Waits until the current client has sent at least n bytes; returns what it has sent.
    ByteString WaitForBytes(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until the current client has closed or shut down its side.
    bool WaitForClientEnd(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Ends the current client connection (FIN to the client).
    void DropClient();

private:
    void Serve();

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int clientFd_ = -1;
    int clients_ = 0;
    bool clientEnded_ = false;
    ByteString received_;
};

}  // namespace QuillTest
