#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/url/UrlLoad.h"
#include "engine/url/UrlSource.h"

namespace VellumEngine {

// Runs URL loads on a worker thread and hands their results back to the main thread.
class UrlLoader {
public:
    static UrlLoader& Instance();
    ~UrlLoader();

    // Later sources take precedence; plain paths, file://, http://, https:// and
    // jar:file:// are built in.
    void AddSource(std::unique_ptr<UrlSource> source);

    void Begin(const std::shared_ptr<UrlLoad>& load);
    // Main thread (UrlLoad::Dispose): nobody waits for this unfinished load any more; a
    // source that can stop its fetch early does.
    void Abandon(const std::weak_ptr<UrlLoad>& load);
    // Main thread: marks finished loads done. The frame loop calls it every frame.
    void DeliverCompleted();
    // Blocks until a completion is waiting or the time-out passes.
    void WaitForCompletion(int timeoutMs);
    // Blocks until every load begun so far has finished (or the time-out passes). The
    // virtual clock uses it so that a frame sees the same loads done whatever the machine.
    void WaitAllFinished(int timeoutMs);
    bool Busy();

private:
    UrlLoader();
    void WorkerLoop();
    bool StillWanted(const std::weak_ptr<UrlLoad>& load);
    bool FetchInline(const std::shared_ptr<UrlLoad>& load);
    UrlSource* SourceFor(const std::string& url) const;  // under mutex_
    static UrlSource::Target TargetOf(const std::shared_ptr<UrlLoad>& load);
    void Finish(const std::weak_ptr<UrlLoad>& load, const std::string& bodyFile, UrlResult result);  // any thread
    static void KeepInFile(const std::string& path, UrlResult& result);

    struct Finished {
        std::weak_ptr<UrlLoad> load;
        UrlResult result;
        std::string bodyFile;  // the load's file, if it has one
    };

    std::mutex mutex_;
    std::condition_variable wake_, completed_;
    std::deque<std::weak_ptr<UrlLoad>> pending_;
    std::deque<Finished> finished_;
    // Disposed loads whose fetch has not finished yet.
    std::set<std::weak_ptr<UrlLoad>, std::owner_less<std::weak_ptr<UrlLoad>>> abandoned_;
    std::vector<std::unique_ptr<UrlSource>> sources_;
    int inFlight_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace VellumEngine
