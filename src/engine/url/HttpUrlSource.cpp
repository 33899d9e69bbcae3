#include "engine/url/HttpUrlSource.h"

#include "engine/Application.h"
#include "engine/url/CurlLibrary.h"
#include "engine/url/HttpCommon.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace VellumEngine {

namespace {

// A declared length is trusted for the body's reservation up to this size; beyond it the
// body grows as data arrives (a wrong header must not reserve absurd amounts).
constexpr curl_off_t kMaxReservation = curl_off_t(2) << 30;
constexpr auto kCancelCheckInterval = std::chrono::milliseconds(50);

std::string Lower(std::string_view s) { return HttpCommon::Lower(s); }
std::string_view Trim(std::string_view s) { return HttpCommon::Trim(s); }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == prefix;
}

}  // namespace

struct HttpUrlSource::Transfer {
    CURL* easy = nullptr;
    std::string url;
    Target target;
    StillWanted stillWanted;
    std::function<void(UrlResult)> done;
    UrlResult result;
    std::string reason;           // reason phrase of the latest status line
    long long expected = -1;      // declared length of the final response, -1 when none
    bool bodyStarted = false;     // the final response's first body bytes have arrived
    std::string callbackFailure;  // set when a callback could not take the data
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::FILE* file = nullptr;    // the body's file, when the target names one

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (file) std::fclose(file);
    }

    // Hands the result over; the transfer must not be used afterwards.
    void Complete() {
        auto finish = std::move(done);
        if (file && std::fclose(std::exchange(file, nullptr)) != 0 && result.error.empty())
            result.error = "Cannot write " + target.file + ": " + std::strerror(errno);
        UrlResult r = std::move(result);
        if (easy) curl_easy_cleanup(easy);
        easy = nullptr;
        finish(std::move(r));
    }

    // Appends body bytes to the memory body or the target's file.
    void Keep(const std::uint8_t* bytes, size_t n) {
        if (target.file.empty()) {
            result.body.insert(result.body.end(), bytes, bytes + n);
        } else {
            if (!file && !(file = std::fopen(target.file.c_str(), "wb")))
                throw std::runtime_error("cannot create " + target.file + ": " + std::strerror(errno));
            if (std::fwrite(bytes, 1, n, file) != n)
                throw std::runtime_error("cannot write " + target.file + ": " + std::strerror(errno));
        }
        result.bodyBytes += (long long)n;
    }

    // A new response begins: whatever body came before it is not this one's.
    void RestartBody() {
        result.body.clear();
        result.bodyBytes = 0;
        if (file) {
            std::fclose(file);
            file = nullptr;  // reopened, and so emptied, by the next body bytes
        }
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        try {
            std::string_view line = Trim(std::string_view(data, n));
            if (line.starts_with("HTTP/")) {
                // A new response begins (after a redirect or an interim answer): only the
                // final one counts.
                t->result.headers.clear();
                t->RestartBody();
                t->reason.clear();
                t->bodyStarted = false;
                size_t codeStart = line.find(' ');
                size_t reasonStart = codeStart == std::string_view::npos ? codeStart : line.find(' ', codeStart + 1);
                if (reasonStart != std::string_view::npos) t->reason = Trim(line.substr(reasonStart + 1));
            } else if (size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
                std::string name = Lower(Trim(line.substr(0, colon)));
                std::string value(Trim(line.substr(colon + 1)));
                auto [it, fresh] = t->result.headers.emplace(std::move(name), value);
                if (!fresh) it->second += ", " + value;  // repeated fields join as one list
            }
        } catch (const std::exception& e) {
            t->callbackFailure = std::string("Cannot keep the response headers: ") + e.what();
            return 0;
        }
        return n;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        Bytes& body = t->result.body;
        try {
            if (!t->bodyStarted) {
                t->bodyStarted = true;
                curl_off_t length = -1;
                curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                t->expected = length;
                // One allocation for the whole body: a large download is never regrown.
                if (t->target.file.empty() && length > 0 && length <= kMaxReservation) body.reserve(size_t(length));
            }
            t->Keep(reinterpret_cast<const std::uint8_t*>(data), n);
        } catch (const std::exception& e) {
            t->callbackFailure = std::string("Cannot keep the response body: ") + e.what();
            return 0;
        }
        if (t->target.report) t->target.report(t->result.bodyBytes, t->expected);
        return n;
    }
};

HttpUrlSource::HttpUrlSource() = default;  // the HTTP stack starts with the first fetch

bool HttpUrlSource::StartOnce() {
    std::call_once(started_, [this] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
        globalInit_ = true;
        if (!(multi_ = curl_multi_init())) return;
        thread_ = std::thread([this] { Run(); });
        running_.store(true, std::memory_order_release);
    });
    return thread_.joinable();
}

HttpUrlSource::~HttpUrlSource() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (multi_) curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
    if (multi_) curl_multi_cleanup(multi_);
    if (globalInit_) curl_global_cleanup();
}

void HttpUrlSource::NoticeQuit() {
    if (running_.load(std::memory_order_acquire)) curl_multi_wakeup(multi_);
}

bool HttpUrlSource::Accepts(const std::string& url) const {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

void HttpUrlSource::Fetch(const std::string& url, const Target& target, StillWanted stillWanted,
                          std::function<void(UrlResult)> done) {
    std::string host = HttpCommon::Host(url);
    if (HttpCommon::IsReservedInvalidHost(host)) {
        done(UrlResult{"Could not resolve host: " + host, {}, 0, {}});
        return;
    }
    if (!StartOnce()) {
        const std::string why = CurlLibrary::Available() ? "Cannot start the HTTP transfers" : CurlLibrary::LoadError();
        done(UrlResult{why, {}, 0, {}});
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->target = target;
    transfer->stillWanted = std::move(stillWanted);
    transfer->done = std::move(done);
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queued_.push_back(std::move(transfer));
            transfer = nullptr;
        }
    }
    if (transfer) {
        transfer->result.error = "The URL loader is shutting down";
        transfer->Complete();
        return;
    }
    curl_multi_wakeup(multi_);
}

void HttpUrlSource::Run() {
    auto lastCancelCheck = std::chrono::steady_clock::now();
    while (true) {
        std::vector<std::unique_ptr<Transfer>> incoming;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            incoming.swap(queued_);
        }
        for (auto& transfer : incoming) StartTransfer(std::move(transfer));

        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left))
            if (message->msg == CURLMSG_DONE) FinishTransfer(message->easy_handle, message->data.result);

        auto now = std::chrono::steady_clock::now();
        if (now - lastCancelCheck >= kCancelCheckInterval || Application::quitPending()) {
            DropUnwantedTransfers();
            lastCancelCheck = now;
        }
        // Wakes for socket activity, curl's own timers, a new fetch or shutdown.
        curl_multi_poll(multi_, nullptr, 0, active_.empty() ? 1000 : int(kCancelCheckInterval.count()), nullptr);
    }
    FailAll("The URL loader shut down");
}

void HttpUrlSource::StartTransfer(std::unique_ptr<Transfer> t) {
    if (!t->stillWanted()) {
        t->result.error = "Cancelled";
        t->Complete();
        return;
    }
    t->easy = curl_easy_init();
    if (!t->easy) {
        t->result.error = "Cannot start a transfer for " + t->url;
        t->Complete();
        return;
    }
    CURL* e = t->easy;
    HttpCommon::ConfigureTransfer(e, t->url, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    if (CURLMcode code = curl_multi_add_handle(multi_, e); code != CURLM_OK) {
        t->result.error = curl_multi_strerror(code);
        t->Complete();
        return;
    }
    active_.emplace(e, std::move(t));
}

void HttpUrlSource::FinishTransfer(CURL* easy, int code) {
    auto it = active_.find(easy);
    if (it == active_.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active_.erase(it);
    curl_multi_remove_handle(multi_, easy);

    UrlResult& r = t->result;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (code != CURLE_OK) {
        if (!t->callbackFailure.empty()) r.error = t->callbackFailure;
        else if (t->errorBuffer[0]) r.error = Trim(t->errorBuffer);
        else r.error = curl_easy_strerror(CURLcode(code));
        // A partial body is not content: nobody may mistake it for the file.
        r.body = Bytes();
        r.bodyBytes = 0;
    } else if (r.status >= 400) {
        r.error = HttpCommon::StatusText(r.status, t->reason);  // the server's error page stays as the body
    }
    if (t->target.report) t->target.report(r.bodyBytes, t->expected);
    t->Complete();
}

void HttpUrlSource::DropUnwantedTransfers() {
    // A quitting application waits for no transfer: each fails, and its owner hears so.
    const bool quitting = Application::quitPending();
    for (auto it = active_.begin(); it != active_.end();) {
        if (!quitting && it->second->stillWanted()) {
            ++it;
            continue;
        }
        std::unique_ptr<Transfer> t = std::move(it->second);
        it = active_.erase(it);
        curl_multi_remove_handle(multi_, t->easy);  // closes its connection
        t->result = UrlResult{quitting ? std::string(HttpCommon::kQuittingError) : "Cancelled", {}, 0, {}};
        t->Complete();
    }
}

void HttpUrlSource::FailAll(const std::string& error) {
    std::vector<std::unique_ptr<Transfer>> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting.swap(queued_);
    }
    for (auto& [easy, t] : active_) {
        curl_multi_remove_handle(multi_, easy);
        waiting.push_back(std::move(t));
    }
    active_.clear();
    for (auto& t : waiting) {
        t->result = UrlResult{error, {}, 0, {}};
        t->Complete();
    }
}

}  // namespace VellumEngine
