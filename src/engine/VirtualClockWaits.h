#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace VellumEngine {

// Work off the main thread that a frame on the virtual clock waits for, so that a run
// gives the same frames on a fast and on a slow machine: each source says whether it is
// still busy (a socket connecting, a body half received). URL loads have a wait of their own.
class VirtualClockWaits {
public:
    using Busy = std::function<bool()>;  // called on the main thread
    using Id = std::uint64_t;

    static Id Add(Busy busy);
    static void Remove(Id id);
    // Returns once no source is busy, the time-out has passed or the application quits.
    static void WaitUntilIdle(std::chrono::milliseconds timeout);
};

}  // namespace VellumEngine
