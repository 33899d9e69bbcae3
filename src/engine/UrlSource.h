#pragma once
#include <functional>
#include <string>

#include "engine/UrlLoad.h"

namespace VellumEngine {

// One kind of URL the loader can fetch. Fetch is called on the loader's worker thread;
// it may finish there or later on a thread of its own, and calls done exactly once.
class UrlSource {
public:
    struct Progress {
        std::function<void(long long received, long long expected)> report;
    };
    virtual ~UrlSource() = default;
    virtual bool Accepts(const std::string& url) const = 0;
    virtual void Fetch(const std::string& url, const Progress& progress, std::function<void(UrlResult)> done) = 0;
};

}  // namespace VellumEngine
