#include "net/ReceiveQueue.h"

namespace GameLib::socket {

void ReceiveQueue::Add(BodyBatch& bodies) {
    if (bodies.empty()) return;
    std::lock_guard lock(lock_);
    arrived_.AppendAll(bodies);  // mostly a swap: the queue was emptied by the last delivery
    arrivedCount_.store(arrived_.count(), std::memory_order_release);
}

std::size_t ReceiveQueue::Gather() {
    if (arrivedCount_.load(std::memory_order_acquire) == 0) return delivering_.count();
    std::lock_guard lock(lock_);
    delivering_.AppendAll(arrived_);
    arrivedCount_.store(0, std::memory_order_relaxed);
    return delivering_.count();
}

std::size_t ReceiveQueue::size() const {
    std::lock_guard lock(lock_);
    return arrived_.count() + delivering_.count();
}

void ReceiveQueue::clear() {
    std::lock_guard lock(lock_);
    arrived_.release();
    delivering_.release();
    arrivedCount_.store(0, std::memory_order_relaxed);
}

}  // namespace GameLib::socket
