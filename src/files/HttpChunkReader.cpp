#include "files/HttpChunkReader.h"

#include "engine/Application.h"
#include "engine/url/HttpCommon.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Quillbase {

namespace {

using VellumEngine::HttpCommon;

// Longest wait in one poll, and so roughly the delay before a quit request is noticed on an idle
// connection.
constexpr auto kQuitCheckInterval = std::chrono::milliseconds(25);

// call_once makes readers that start on several threads at once wait until the single global
// initialisation is done.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// The size is raised to at least 1, because with 0 the whole-chunk branch of Emit would loop for
// ever without consuming anything. chunk_ is sized from the corrected chunkSize_, which relies on
// chunkSize_ being declared first.
HttpChunkReader::HttpChunkReader(std::string url, size_t chunkSize)
    : url_(std::move(url)), chunkSize_(std::max<size_t>(1, chunkSize)), chunk_(chunkSize_) {}

bool HttpChunkReader::IsHttpUrl(const std::string& url) {
    std::string head = HttpCommon::Lower(std::string_view(url).substr(0, 8));
    return head.starts_with("http://") || head.starts_with("https://");
}

void HttpChunkReader::Run(const ResponseHandler& onResponse, const ChunkHandler& onChunk) {
    if (!IsHttpUrl(url_)) throw std::runtime_error("not an http:// or https:// URL: " + url_);
    std::string host = HttpCommon::Host(url_);
    if (HttpCommon::IsReservedInvalidHost(host)) throw std::runtime_error("Could not resolve host: " + host);

    InitCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) throw std::runtime_error("cannot start a transfer for " + url_);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    HttpCommon::ConfigureTransfer(e, url_, errorBuffer, HttpCommon::BlockingTimeouts());
    // The callbacks are static functions, as curl's C interface needs; the object reaches them
    // through the user pointer.
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpChunkReader::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpChunkReader::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);

    easy_ = e;
    // These point at the caller's handlers and are valid only while this call to Run lasts.
    onResponse_ = &onResponse;
    onChunk_ = &onChunk;
    responded_ = false;
    filled_ = 0;
    bool quitting = false;
    CURLcode code = CURLcode(Perform(e, quitting));
    // A handler's exception goes first: OnBody answered it by returning 0, which curl reports as a
    // mere write error that would hide the real cause.
    if (handlerError_) std::rethrow_exception(std::exchange(handlerError_, nullptr));
    // With statusError_ set, the failure code comes from OnBody stopping the transfer on purpose,
    // so the status text is thrown further down instead.
    if (code != CURLE_OK && statusError_.empty()) {
        // The bytes that arrived before the failure are the body's too: a reader of the
        // stream gets them before the read that fails.
        if (responded_ && filled_ > 0) onChunk(chunk_.data(), std::exchange(filled_, 0));
        if (quitting) throw std::runtime_error(HttpCommon::kQuittingError);
        throw std::runtime_error(errorBuffer[0] ? std::string(HttpCommon::Trim(errorBuffer)) : curl_easy_strerror(code));
    }
    // OnBody may never have run, so the status check and the response handler's call happen here.
    // The easy handle is still alive for its queries.
    if (!responded_) Respond();  // a body without bytes
    if (!statusError_.empty()) throw std::runtime_error(statusError_);
    if (filled_ > 0) onChunk(chunk_.data(), std::exchange(filled_, 0));
    onChunk(chunk_.data(), 0);
}

// curl_easy_perform with a look at the quit request between polls, so that a quitting
// application is not held by a transfer that blocks its frame.
int HttpChunkReader::Perform(void* easy, bool& quitting) {
    using Multi = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;
    Multi multi(curl_multi_init(), &curl_multi_cleanup);
    if (!multi) return CURLE_OUT_OF_MEMORY;
    CURL* e = static_cast<CURL*>(easy);
    curl_multi_add_handle(multi.get(), e);
    CURLcode result = CURLE_OK;
    // Each round checks for a quit, lets curl do the work that is ready, and collects the finished
    // transfer's result. Handlers run inside curl_multi_perform, on this thread.
    for (bool done = false; !done;) {
        if (VellumEngine::Application::quitPending()) {
            quitting = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;  // the multi handle itself failed
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        // Returns early when there is socket activity, so the interval does not slow down a busy
        // transfer.
        if (!done) curl_multi_poll(multi.get(), nullptr, 0, int(kQuitCheckInterval.count()), nullptr);
    }
    // The easy handle belongs to Run and must leave the multi handle before either is cleaned up.
    // After a quit this also drops the unfinished transfer.
    curl_multi_remove_handle(multi.get(), e);
    return result;
}

// Runs at the first body bytes or, without any, after the transfer, when the status is that of the
// final response and not of a redirect. For 400 or more it only records the error and leaves the
// response handler uncalled.
void HttpChunkReader::Respond() {
    responded_ = true;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        statusError_ = HttpCommon::StatusText(status, reason_);
        return;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    (*onResponse_)(std::int64_t(length));
}

// Cuts curl's pieces of any length into full chunks and keeps the rest in chunk_. With a chunk
// size of 4, a piece of 3 is only stored; a following piece of 6 gives 1 byte to complete that
// chunk, 4 that go out directly, and 1 that stays with filled_ at 1.
void HttpChunkReader::Emit(const char* data, size_t size) {
    while (size > 0) {
        if (filled_ == 0 && size >= chunkSize_) {  // a whole chunk straight from curl's buffer
            (*onChunk_)(data, chunkSize_);
            data += chunkSize_;
            size -= chunkSize_;
            continue;
        }
        size_t take = std::min(chunkSize_ - filled_, size);
        std::memcpy(chunk_.data() + filled_, data, take);
        filled_ += take;
        data += take;
        size -= take;
        if (filled_ == chunkSize_) {
            filled_ = 0;
            (*onChunk_)(chunk_.data(), chunkSize_);
        }
    }
}

size_t HttpChunkReader::OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<HttpChunkReader*>(user);
    size_t n = size * count;
    std::string_view line = HttpCommon::Trim(std::string_view(data, n));
    // In "HTTP/1.1 404 Not Found" the spaces at 8 and 12 delimit the code, leaving "Not Found". A
    // line such as "HTTP/2 200" has no second space and clears the reason, so none is left over
    // from an earlier response.
    if (line.starts_with("HTTP/")) {  // a new response begins (after a redirect or an interim answer)
        size_t codeStart = line.find(' ');
        size_t reasonStart = codeStart == std::string_view::npos ? codeStart : line.find(' ', codeStart + 1);
        self->reason_ = reasonStart == std::string_view::npos ? std::string() : std::string(HttpCommon::Trim(line.substr(reasonStart + 1)));
    }
    return n;
}

size_t HttpChunkReader::OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<HttpChunkReader*>(user);
    size_t n = size * count;
    // Nothing may unwind through libcurl: a failure is kept and thrown once it returns.
    try {
        if (!self->responded_) self->Respond();
        // Taking fewer bytes than offered makes curl end the transfer, so the body of an error
        // page never reaches the chunk handler.
        if (!self->statusError_.empty()) return 0;
        self->Emit(data, n);
    } catch (...) {
        self->handlerError_ = std::current_exception();
        return 0;
    }
    return n;
}

}  // namespace Quillbase
