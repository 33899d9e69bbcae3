#pragma once
#include <asio/io_context.hpp>

namespace GameLib::socket {

// The process-wide I/O thread that completes every socket's asynchronous connect and
// send. Started at first use and kept for the life of the process, so that sockets
// released late (by a closing script VM, at exit) always find it; at exit it finishes what
// is queued and ends before the static objects are destroyed.
class IoService {
public:
    static asio::io_context& Context();
};

}  // namespace GameLib::socket
