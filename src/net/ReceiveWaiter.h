#pragma once
#include <cstddef>
#include <cstdint>

namespace GameLib::socket {

// The platform part of a socket's receive thread (ReceiveWaiter_posix.cpp / _win32.cpp):
// waiting for data with a wake-up that another thread sends, and reading what has arrived
// without blocking.
class ReceiveWaiter {
public:
    using Socket = std::intptr_t;  // the native socket handle
    static constexpr Socket kNoSocket = -1;
    static constexpr std::ptrdiff_t kWouldBlock = -1;

    ReceiveWaiter();
    ~ReceiveWaiter();
    ReceiveWaiter(const ReceiveWaiter&) = delete;
    ReceiveWaiter& operator=(const ReceiveWaiter&) = delete;

    // Wakes the waiting thread (any thread may call it).
    void Wake() const;
    // Waits until the socket has data (kNoSocket: no socket to wait for) or a wake-up
    // comes. Returns false for a wake-up, which it consumes.
    bool Wait(Socket socket) const;

    // The bytes read into data; 0 when the peer has closed; kWouldBlock when nothing has
    // arrived. A failure throws std::system_error.
    static std::ptrdiff_t ReadSome(Socket socket, std::uint8_t* data, std::size_t size);
    // Whether bytes have arrived that nobody has read yet.
    static bool HasUnread(Socket socket);
    // Ends both directions at once (a corrupt stream).
    static void ShutdownBoth(Socket socket);

private:
    std::intptr_t wake_ = -1;         // POSIX: an eventfd; Windows: a WSA event
    std::intptr_t socketEvent_ = -1;  // Windows: the event the socket signals
};

}  // namespace GameLib::socket
