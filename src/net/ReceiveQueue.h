#pragma once
#include <atomic>
#include <cstddef>
#include <mutex>

#include "net/BodyBatch.h"

namespace GameLib::socket {

// The bodies on their way from a socket's receive thread to the main thread. The receive
// thread adds each chunk's bodies at once; the main thread gathers everything that has come,
// once per delivery, behind the bodies it has not delivered yet, and takes bodies from there
// without the lock. Both steps take the lock that every socket shares. The buffers change
// sides instead of being copied or freed, so in steady state no body is allocated or freed,
// least of all on the other thread.
class ReceiveQueue {
public:
    explicit ReceiveQueue(std::mutex& lock) : lock_(lock) {}

    // Receive thread: moves the bodies in, oldest first; bodies is left empty, with a
    // buffer to refill.
    void Add(BodyBatch& bodies);
    // Main thread: takes in what has come; returns how many bodies wait for delivery.
    std::size_t Gather();
    // Main thread: the oldest gathered body, valid until the next call; empty when none.
    VellumEngine::BytesView Take() { return delivering_.Take(); }
    std::size_t size() const;
    // Drops every body, and the buffers with them.
    void clear();

private:
    std::mutex& lock_;
    BodyBatch arrived_;     // guarded by lock_
    // arrived_'s count, written under lock_: a main thread that polls an empty queue does
    // not take the lock from the receive thread.
    std::atomic<std::size_t> arrivedCount_{0};
    BodyBatch delivering_;  // main thread; under lock_ only where arrived_ joins it
};

}  // namespace GameLib::socket
