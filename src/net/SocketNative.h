#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Bytes.h"
#include "net/ReceiveQueue.h"

namespace GameLib::socket {

// The game connection: a TCP client whose frames are a signed 16-bit little-endian
// length and the body. Connect and send complete asynchronously on the process-wide I/O
// thread; a receive thread per run reassembles frames into a queue; the main thread
// drains the queue with handlerRecivePack and hands bodies and the status codes to the
// scripts through the callback hub. Every public member is for the main thread.
class SocketNative {
public:
    static constexpr int kStatusConnected = 1;
    static constexpr int kStatusClosed = 4;
    // Longest body a frame's signed 16-bit length can carry.
    static constexpr std::size_t kMaxBodyBytes = 32767;
    static constexpr int kSocketBufferBytes = 64000;

    SocketNative();
    ~SocketNative();  // stops the receive thread and shuts the connection, reporting nothing
    SocketNative(const SocketNative&) = delete;
    SocketNative& operator=(const SocketNative&) = delete;

    // Starts an asynchronous connection unless one is up. The host is resolved on the I/O
    // thread; with isUseDns the first resolved address picks the family (IPv4 or IPv6),
    // else the socket is IPv4. Failures go to the console; no status is reported.
    void connect(const std::string& ip, int port);
    void startReceive();
    // Ends the current receive run; its thread is joined and never reads again.
    void stopReceive();
    // Reports a completed connect (status 1, then starts receiving) and delivers at most
    // maxBachNum queued bodies, oldest first.
    void handlerRecivePack();
    // Frames and sends one body. Nothing when not connected; an absent or empty body is
    // a console message; a body over kMaxBodyBytes throws std::length_error.
    void send(VellumEngine::BytesView data);
    // Stops receiving, drops undelivered bodies, shuts the connection, reports status 4.
    void close();
    bool isConnect() const;

    // Bodies waiting for handlerRecivePack (for diagnostics and tests).
    std::size_t queuedCount() const;
    // A connect still running, a send not yet handed to the system, or a body partly
    // received while receiving: what a frame on the virtual clock waits for.
    bool busy() const;

    std::string ip;
    int port = 0;
    bool isUseDns = false;
    int maxBachNum = 30;
    int closeTimeOut = 60000;  // kept for the scripts; the transport never reads it

    struct Connection;
    struct ReceiveRun;

private:
    std::shared_ptr<Connection> connection() const;
    void receiveLoop(ReceiveRun& run);

    mutable std::mutex connectionMutex_;  // guards socket_ (read by the receive thread)
    std::shared_ptr<Connection> socket_;
    std::unique_ptr<ReceiveRun> thread_;
    static std::mutex locker;  // shared by every instance: guards the receive queues
    ReceiveQueue receiveQueue_{locker};
    std::uint64_t virtualClockWait_ = 0;
    std::uint64_t closeCount_ = 0;  // main thread: tells a delivery that close came
};

}  // namespace GameLib::socket
