#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/url/CancellableUrlSource.h"

typedef void CURLM;
typedef void CURL;

namespace VellumEngine {

// http:// and https:// URLs. All transfers run side by side on one thread of the source's
// own, driven by a libcurl multi handle, so Fetch only queues and returns.
//
// The result: error empty on success, "404 Not Found" (code and reason phrase of the
// status line) for a status of 400 or more, curl's message for a transport failure; the
// whole body; the final status; the final response's headers with lower-case names.
class HttpUrlSource : public CancellableUrlSource {
public:
    HttpUrlSource();
    ~HttpUrlSource() override;
    HttpUrlSource(const HttpUrlSource&) = delete;
    HttpUrlSource& operator=(const HttpUrlSource&) = delete;

    bool Accepts(const std::string& url) const override;
    void NoticeQuit() override;
    using CancellableUrlSource::Fetch;
    void Fetch(const std::string& url, const Target& target, StillWanted stillWanted,
               std::function<void(UrlResult)> done) override;


private:
    struct Transfer;
    void Run();
    void StartTransfer(std::unique_ptr<Transfer> transfer);
    void FinishTransfer(CURL* easy, int code);
    void DropUnwantedTransfers();
    void FailAll(const std::string& error);
    bool StartOnce();  // curl, its multi handle and the transfer thread; false when unavailable

    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> queued_;  // guarded by mutex_
    bool stopping_ = false;                          // guarded by mutex_
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active_;  // transfer thread only
    std::thread thread_;
    std::once_flag started_;
    std::atomic<bool> running_{false};  // set once the worker runs, for NoticeQuit from the main thread
    bool globalInit_ = false;
};

}  // namespace VellumEngine
