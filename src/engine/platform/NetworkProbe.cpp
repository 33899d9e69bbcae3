#include "engine/platform/NetworkProbe.h"

namespace VellumEngine {

NetworkReachability NetworkProbe::Current(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!read_ || now - readAt_ >= kRefreshInterval) {
        last_ = Read(root_);
        readAt_ = now;
        read_ = true;
    }
    return last_;
}

}  // namespace VellumEngine
