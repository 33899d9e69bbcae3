#pragma once
#include <chrono>
#include <mutex>
#include <string>

#include "engine/platform/Platform.h"

namespace VellumEngine {

// The machine's network reachability: reachable when an interface that is up carries a
// default route; through a local-area network when that interface is wired or wireless,
// through carrier data when it is a mobile-broadband modem. Current() reads the machine
// at most once a second and answers from the last reading in between. Any thread.
class NetworkProbe {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kRefreshInterval = std::chrono::seconds(1);

    // root stands for the file system's root where the platform describes its network in
    // files (a test's folder); empty: the machine's own.
    explicit NetworkProbe(std::string root = "") : root_(std::move(root)) {}

    NetworkReachability Current(Clock::time_point now = Clock::now());

    // One reading, uncached. Defined per platform (NetworkProbe_posix.cpp, _win32.cpp).
    static NetworkReachability Read(const std::string& root = "");

private:
    const std::string root_;
    std::mutex mutex_;
    bool read_ = false;
    Clock::time_point readAt_{};
    NetworkReachability last_ = NetworkReachability::NotReachable;
};

}  // namespace VellumEngine
