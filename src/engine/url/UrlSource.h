#pragma once
#include <functional>
#include <string>

#include "engine/url/UrlLoad.h"

namespace VellumEngine {

// One kind of URL the loader can fetch. Fetch is called on the loader's worker thread;
// it may finish there or later on a thread of its own, and calls done exactly once.
class UrlSource {
public:
    // What a fetch fills besides its result: progress reports, and, when file is set, the
    // file that takes the body as it arrives (the result's body then stays empty and
    // bodyBytes counts what was written), so that a large download needs little memory.
    struct Target {
        std::function<void(long long received, long long expected)> report;
        std::string file;
    };
    virtual ~UrlSource() = default;
    virtual bool Accepts(const std::string& url) const = 0;
    virtual void Fetch(const std::string& url, const Target& target, std::function<void(UrlResult)> done) = 0;

    // Local sources read a small item on the calling thread instead: an installation loads
    // thousands of small entries one after another, and a trip to the worker and back for
    // each costs more than the read. Returns false, without calling done, when the item is
    // not small and local; the loader then hands the URL to its worker.
    static constexpr long long kInlineBytes = 256 * 1024;
    virtual bool FetchInline(const std::string& /*url*/, const Target& /*target*/,
                             const std::function<void(UrlResult)>& /*done*/) {
        return false;
    }

    // Main thread, once the application is asked to quit: a source that waits on its own
    // thread looks at Application::quitPending now instead of at its next check.
    virtual void NoticeQuit() {}
};

}  // namespace VellumEngine
