#include "engine/url/UrlLoader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/Application.h"
#include "engine/url/CancellableUrlSource.h"
#include "engine/url/FileUrlSource.h"
#include "engine/url/HttpUrlSource.h"
#include "engine/url/JarUrlSource.h"

namespace VellumEngine {

namespace {
constexpr auto kQuitCheckInterval = std::chrono::milliseconds(20);
constexpr auto kQuitGrace = std::chrono::milliseconds(200);  // for the failures of stopped loads
}

UrlLoader& UrlLoader::Instance() {
    static UrlLoader loader;
    return loader;
}

UrlLoader::UrlLoader() {
    sources_.push_back(std::make_unique<FileUrlSource>());
    sources_.push_back(std::make_unique<HttpUrlSource>());
    sources_.push_back(std::make_unique<JarUrlSource>());
}

UrlLoader::~UrlLoader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void UrlLoader::AddSource(std::unique_ptr<UrlSource> source) {
    std::lock_guard lock(mutex_);
    sources_.push_back(std::move(source));
}

void UrlLoader::Begin(const std::shared_ptr<UrlLoad>& load) {
    {
        std::lock_guard lock(mutex_);
        ++inFlight_;
    }
    if (FetchInline(load)) return;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(load);
        // Started by the first load that needs it: small local files, the common case at
        // start, are read on the calling thread.
        if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
    }
    wake_.notify_one();
}

bool UrlLoader::FetchInline(const std::shared_ptr<UrlLoad>& load) {
    UrlSource* source = nullptr;
    {
        std::lock_guard lock(mutex_);
        source = SourceFor(load->url());
    }
    if (!source) return false;
    // Completed like any other load: delivered at the start of the next frame.
    return source->FetchInline(load->url(), TargetOf(load),
                               [this, weak = std::weak_ptr<UrlLoad>(load), file = load->bodyFile()](UrlResult result) {
                                   Finish(weak, file, std::move(result));
                               });
}

UrlSource* UrlLoader::SourceFor(const std::string& url) const {
    for (auto it = sources_.rbegin(); it != sources_.rend(); ++it)
        if ((*it)->Accepts(url)) return it->get();
    return nullptr;
}

UrlSource::Target UrlLoader::TargetOf(const std::shared_ptr<UrlLoad>& load) {
    return UrlSource::Target{[weak = std::weak_ptr<UrlLoad>(load)](long long received, long long expected) {
                                 if (auto l = weak.lock()) {
                                     l->received_.store(received);
                                     l->expected_.store(expected);
                                 }
                             },
                             load->bodyFile()};
}

void UrlLoader::Finish(const std::weak_ptr<UrlLoad>& load, const std::string& bodyFile, UrlResult result) {
    if (!bodyFile.empty()) KeepInFile(bodyFile, result);
    {
        std::lock_guard guard(mutex_);
        finished_.push_back({load, std::move(result), bodyFile});
    }
    completed_.notify_all();
}

void UrlLoader::KeepInFile(const std::string& path, UrlResult& result) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (!result.error.empty()) {
        fs::remove(path, ignored);  // a failed load leaves no file
        return;
    }
    if (result.body.empty() && result.bodyBytes > 0) return;  // the source wrote it there
    // A source that keeps bodies in memory (local files, package entries): written here.
    result.bodyBytes = (long long)result.body.size();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && (result.body.empty() || std::fwrite(result.body.data(), 1, result.body.size(), file) == result.body.size());
    if (file && std::fclose(file) != 0) written = false;
    if (!written) {
        result.error = "Cannot write " + path + ": " + std::strerror(errno);
        fs::remove(path, ignored);
    }
    result.body = Bytes();
}

void UrlLoader::Abandon(const std::weak_ptr<UrlLoad>& load) {
    if (load.expired()) return;
    std::lock_guard lock(mutex_);
    abandoned_.insert(load);
}

bool UrlLoader::StillWanted(const std::weak_ptr<UrlLoad>& load) {
    if (load.expired()) return false;
    std::lock_guard lock(mutex_);
    return abandoned_.count(load) == 0;
}

void UrlLoader::WorkerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) return;
        std::weak_ptr<UrlLoad> weak = pending_.front();
        pending_.pop_front();
        auto load = abandoned_.count(weak) ? nullptr : weak.lock();
        std::string url = load ? load->url() : std::string();
        UrlSource* source = load ? SourceFor(url) : nullptr;
        lock.unlock();

        const std::string bodyFile = load ? load->bodyFile() : std::string();
        auto done = [this, weak, bodyFile](UrlResult result) { Finish(weak, bodyFile, std::move(result)); };
        if (!load) {
            done(UrlResult{"abandoned", {}, 0, {}});
        } else if (!source) {
            done(UrlResult{"Unsupported URL: " + url, {}, 0, {}});
        } else {
            UrlSource::Target target = TargetOf(load);
            load.reset();  // an abandoned load must not be kept alive by its fetch
            try {
                if (auto* cancellable = dynamic_cast<CancellableUrlSource*>(source))
                    cancellable->Fetch(url, target, [this, weak] { return StillWanted(weak); }, done);
                else
                    source->Fetch(url, target, done);
            } catch (const std::exception& e) {
                done(UrlResult{e.what(), {}, 0, {}});
            }
        }
        lock.lock();
    }
}

void UrlLoader::DeliverCompleted() {
    {
        std::lock_guard lock(mutex_);
        if (finished_.empty()) return;  // the usual frame: no queue is made
    }
    std::deque<Finished> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(finished_);
        inFlight_ -= int(ready.size());
        for (const Finished& f : ready) abandoned_.erase(f.load);
    }
    for (Finished& f : ready) {
        auto load = f.load.lock();
        if (!load || load->disposed_) {
            std::error_code ignored;
            if (!f.bodyFile.empty()) std::filesystem::remove(f.bodyFile, ignored);  // nobody takes it
            continue;
        }
        load->body_ = MakeBytes(std::move(f.result.body));
        load->result_ = std::move(f.result);
        load->done_ = true;
    }
}

void UrlLoader::WaitForCompletion(int timeoutMs) {
    std::unique_lock lock(mutex_);
    completed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !finished_.empty(); });
}

void UrlLoader::WaitAllFinished(int timeoutMs) {
    // A quit request shortens the wait: the sources fail what is still running at once,
    // and the frame delivers those failures.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool quitSeen = false;
    std::unique_lock lock(mutex_);
    while (int(finished_.size()) < inFlight_) {
        auto now = std::chrono::steady_clock::now();
        if (!quitSeen && Application::quitPending()) {
            quitSeen = true;
            deadline = std::min(deadline, now + kQuitGrace);
            for (const auto& source : sources_) source->NoticeQuit();
        }
        if (now >= deadline) break;
        completed_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, kQuitCheckInterval));
    }
}

bool UrlLoader::Busy() {
    std::lock_guard lock(mutex_);
    return inFlight_ > 0;
}

}  // namespace VellumEngine
