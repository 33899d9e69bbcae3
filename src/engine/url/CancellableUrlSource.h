#pragma once
#include <functional>
#include <string>
#include <utility>

#include "engine/url/UrlSource.h"

namespace VellumEngine {

// A URL source whose fetches outlive the call to Fetch (they finish on a thread of the
// source's own) and can stop early: the loader hands it a check that turns false once
// nobody waits for the load any more, because its UrlLoad was dropped or disposed.
// The check may be called from any thread.
class CancellableUrlSource : public UrlSource {
public:
    using StillWanted = std::function<bool()>;

    virtual void Fetch(const std::string& url, const Target& target, StillWanted stillWanted,
                       std::function<void(UrlResult)> done) = 0;

    void Fetch(const std::string& url, const Target& target, std::function<void(UrlResult)> done) final {
        Fetch(url, target, [] { return true; }, std::move(done));
    }
};

}  // namespace VellumEngine
