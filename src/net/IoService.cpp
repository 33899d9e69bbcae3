#include "net/IoService.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <asio/executor_work_guard.hpp>

#include "engine/platform/ThreadName.h"

namespace GameLib::socket {
namespace {

struct Service {
    asio::io_context context{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{asio::make_work_guard(context)};
    std::mutex mutex;
    std::condition_variable ended;
    bool running = true;
    std::thread thread{[this] {
        VellumEngine::ThreadName::SetCurrent("qb-net-io");
        context.run();
        std::lock_guard lock(mutex);
        running = false;
        ended.notify_all();
    }};

    // Waits up to the time for the thread's run to end; true when it has.
    bool WaitForEnd(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, time, [this] { return !running; });
    }
};

Service* service = nullptr;

// At exit, before the static objects go: asio's own include the thread-local keys that every
// handler reads, and a handler run after them crashes the process on its way out. What is
// queued (sends, shutdowns) gets a moment to finish; then the thread is stopped and joined.
void StopAtExit() {
    service->work.reset();
    if (!service->WaitForEnd(std::chrono::seconds(1))) {
        service->context.stop();
        // A handler still blocked (a host name being resolved) keeps its thread: the process
        // does not wait for it.
        if (!service->WaitForEnd(std::chrono::seconds(1))) {
            service->thread.detach();
            return;
        }
    }
    service->thread.join();
}

}  // namespace

asio::io_context& IoService::Context() {
    // Deliberately never destroyed: a socket may outlive every other static object. Its
    // thread ends at exit, registered after asio's statics were made, so it runs before
    // they are destroyed; a socket released later queues work that nobody runs.
    static Service* made = [] {
        service = new Service();
        std::atexit(StopAtExit);
        return service;
    }();
    return made->context;
}

}  // namespace GameLib::socket
