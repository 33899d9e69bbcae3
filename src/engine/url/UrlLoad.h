#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/Bytes.h"

namespace VellumEngine {

class Texture2D;

// What a URL source hands back when a load has finished.
struct UrlResult {
    std::string error;  // empty on success
    Bytes body;
    long status = 0;    // HTTP status, 0 for other schemes
    std::map<std::string, std::string> headers;  // lower-case names
    long long bodyBytes = 0;  // the body's length, also when it went into a file
};

// An asynchronous load of a URL: a plain path, file://, and whatever schemes the URL
// sources know. It runs off the main thread and completes on the main thread: isDone
// turns true during a frame (or in WaitUntilDone), never in between.
class UrlLoad : public std::enable_shared_from_this<UrlLoad> {
public:
    static std::shared_ptr<UrlLoad> Start(std::string url);
    // The body goes into the file at path as it arrives instead of into memory (created or
    // emptied when it begins); bytes() stays empty and bodyBytes() counts it. A load that
    // fails or is disposed before it is done leaves no file.
    static std::shared_ptr<UrlLoad> StartToFile(std::string url, std::string path);

    const std::string& url() const { return url_; }
    bool isDone() const { return done_; }
    // Bytes received so far divided by the expected length (1 once done).
    float progress() const;
    const std::string& error() const { return result_.error; }
    long responseCode() const { return result_.status; }
    const std::map<std::string, std::string>& responseHeaders() const { return result_.headers; }
    BytesPtr bytes() const;
    long long bodyBytes() const { return result_.bodyBytes; }
    const std::string& bodyFile() const { return bodyFile_; }
    // The body as UTF-8 text: converted from the declared charset when there is one, a
    // byte-order mark removed.
    std::string text() const;
    // The body decoded as an image; the placeholder texture when it is not one (or is larger
    // than a texture may be), and then error() says so.
    std::shared_ptr<Texture2D> texture();

    // Drops the body. A load that has not finished is abandoned.
    void Dispose();
    bool isDisposed() const { return disposed_; }

    // Main thread: delivers completions until this load is done (for code outside frames).
    void WaitUntilDone();

    explicit UrlLoad(std::string url) : url_(std::move(url)) {}

private:
    friend class UrlLoader;
    std::string url_;
    std::string bodyFile_;
    bool done_ = false;
    bool disposed_ = false;
    UrlResult result_;
    BytesPtr body_;  // the result's body, moved out of result_ on completion
    std::atomic<long long> received_{0}, expected_{-1};
};

}  // namespace VellumEngine
