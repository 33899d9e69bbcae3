/*
 * Blocks in poll on an eventfd and, if given, a socket, so another thread can interrupt a wait
 * that has no time-out. Reads use MSG_DONTWAIT, so they do not depend on the socket's own blocking
 * mode.
 */
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "net/ReceiveWaiter.h"

namespace GameLib::socket {

ReceiveWaiter::ReceiveWaiter() {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "SocketNative: eventfd");
}

ReceiveWaiter::~ReceiveWaiter() { ::close(int(wake_)); }

void ReceiveWaiter::Wake() const {
    std::uint64_t one = 1;
    // The write adds to the eventfd's counter, so a wake-up sent before Wait starts is kept, and
    // several sent together end a single wait.
    [[maybe_unused]] ssize_t written = ::write(int(wake_), &one, sizeof one);
}

bool ReceiveWaiter::Wait(Socket socket) const {
    pollfd fds[2] = {{int(wake_), POLLIN, 0}, {int(socket), POLLIN, 0}};
    while (::poll(fds, socket >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {
    }
    // The wake-up wins when both are ready. Otherwise a hang-up or socket error also returns true,
    // leaving ReadSome to find out which it was.
    if (!(fds[0].revents & POLLIN)) return true;
    std::uint64_t count;
    // Reading resets the counter to 0; without it the next poll would return at once.
    [[maybe_unused]] ssize_t got = ::read(int(wake_), &count, sizeof count);
    return false;
}

std::ptrdiff_t ReceiveWaiter::ReadSome(Socket socket, std::uint8_t* data, std::size_t size) {
    for (;;) {
        ssize_t n = ::recv(int(socket), data, size, MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return kWouldBlock;
        // EINTR means a signal interrupted the call before any data came, so the loop tries again.
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "recv");
    }
}

void ReceiveWaiter::ShutdownBoth(Socket socket) {
    if (socket >= 0) ::shutdown(int(socket), SHUT_RDWR);
}

bool ReceiveWaiter::HasUnread(Socket socket) {
    int readable = 0;
    return ::ioctl(int(socket), FIONREAD, &readable) == 0 && readable > 0;
}

}  // namespace GameLib::socket
