#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace Quillbase {

// A blocking HTTP GET over libcurl's easy interface whose body is read in chunks of one
// size: every chunk is filled until the body ends, so only the last one may be short, and
// an empty read (size 0) marks the end. Redirects are followed. Runs on the calling thread
// with the blocking calls' time-outs, and stops when the application is asked to quit.
class HttpChunkReader {
public:
    // Called once, before the first chunk, with the final response's declared length
    // (-1 when it declares none).
    using ResponseHandler = std::function<void(std::int64_t declaredLength)>;
    using ChunkHandler = std::function<void(const char* data, size_t size)>;

    HttpChunkReader(std::string url, size_t chunkSize);

    // Performs the transfer. Throws std::runtime_error for a URL that is not http(s), a
    // status of 400 or more ("404 Not Found"), a transport failure (curl's message), a quit
    // request (HttpCommon::kQuittingError); what a handler throws ends the transfer and is
    // thrown again. A body cut by a transport failure hands its last short chunk over
    // before the failure is thrown.
    void Run(const ResponseHandler& onResponse, const ChunkHandler& onChunk);

    static bool IsHttpUrl(const std::string& url);

private:
    // curl_easy_perform that stops at a quit request (then quitting is set); a CURLcode.
    static int Perform(void* easy, bool& quitting);
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static size_t OnBody(char* data, size_t size, size_t count, void* user);
    void Respond();
    void Emit(const char* data, size_t size);

    std::string url_;
    size_t chunkSize_;
    std::vector<char> chunk_;
    size_t filled_ = 0;
    void* easy_ = nullptr;
    const ResponseHandler* onResponse_ = nullptr;
    const ChunkHandler* onChunk_ = nullptr;
    bool responded_ = false;
    std::string reason_;       // reason phrase of the latest status line
    std::string statusError_;  // set when the final status is an error
    std::exception_ptr handlerError_;
};

}  // namespace Quillbase
