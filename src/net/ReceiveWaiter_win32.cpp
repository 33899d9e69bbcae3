/*
 * Waits on two WSA events, one set by other threads and one tied to the socket, and reads without
 * blocking. Wait links the socket to its event on each call, so one waiter can serve successive
 * connections. Both events are manual-reset and stay signalled until Wait resets the one it
 * reports.
 */
#include <winsock2.h>

#include <system_error>

#include "net/ReceiveWaiter.h"

namespace GameLib::socket {

namespace {
// The fields hold the handles as integers, which keeps winsock types out of the shared header;
// this turns them back.
WSAEVENT EventOf(std::intptr_t e) { return reinterpret_cast<WSAEVENT>(e); }
}  // namespace

ReceiveWaiter::ReceiveWaiter() {
    wake_ = reinterpret_cast<std::intptr_t>(WSACreateEvent());
    socketEvent_ = reinterpret_cast<std::intptr_t>(WSACreateEvent());
    if (EventOf(wake_) == WSA_INVALID_EVENT || EventOf(socketEvent_) == WSA_INVALID_EVENT)
        throw std::system_error(WSAGetLastError(), std::system_category(), "SocketNative: WSACreateEvent");
}

ReceiveWaiter::~ReceiveWaiter() {
    WSACloseEvent(EventOf(wake_));
    WSACloseEvent(EventOf(socketEvent_));
}

void ReceiveWaiter::Wake() const { WSASetEvent(EventOf(wake_)); }

bool ReceiveWaiter::Wait(Socket socket) const {
    WSAEVENT events[2] = {EventOf(wake_), EventOf(socketEvent_)};
    DWORD count = 1;
    if (socket != kNoSocket) {
        // Also makes the socket non-blocking, as ReadSome needs it.
        WSAEventSelect(SOCKET(socket), events[1], FD_READ | FD_CLOSE);
        count = 2;
    }
    // With both events signalled the lowest index is returned, so the wake-up in slot 0 takes
    // precedence over the socket.
    DWORD which = WSAWaitForMultipleEvents(count, events, FALSE, WSA_INFINITE, FALSE);
    if (which == WSA_WAIT_EVENT_0) {
        WSAResetEvent(events[0]);
        return false;
    }
    // Reset before the caller reads; left signalled, the event would end the next wait even with
    // nothing to read.
    WSAResetEvent(events[1]);
    return true;
}

std::ptrdiff_t ReceiveWaiter::ReadSome(Socket socket, std::uint8_t* data, std::size_t size) {
    u_long nonBlocking = 1;
    // A read may come before the first Wait has linked the socket to an event, so the mode is set
    // here too; otherwise recv could block.
    ioctlsocket(SOCKET(socket), FIONBIO, &nonBlocking);
    int n = ::recv(SOCKET(socket), reinterpret_cast<char*>(data), int(size), 0);
    if (n >= 0) return n;
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return kWouldBlock;
    throw std::system_error(error, std::system_category(), "recv");
}

void ReceiveWaiter::ShutdownBoth(Socket socket) {
    if (socket != kNoSocket) ::shutdown(SOCKET(socket), SD_BOTH);
}

bool ReceiveWaiter::HasUnread(Socket socket) {
    u_long readable = 0;
    return ::ioctlsocket(SOCKET(socket), FIONREAD, &readable) == 0 && readable > 0;
}

}  // namespace GameLib::socket
