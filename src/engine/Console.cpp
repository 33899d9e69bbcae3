#include "engine/Console.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <thread>

#include "engine/ConsoleSink.h"

namespace VellumEngine {

struct Console::Entry {
    HandlerId id;
    bool threaded;
    Handler handler;
    // Calls of a threaded handler in progress on all threads together; Write raises and lowers it,
    // RemoveHandler waits on it.
    std::atomic<int> running{0};
    std::atomic<bool> removed{false};
};

namespace {
struct QueuedMessage {
    std::string message, stackTrace;
    LogType type;
};

struct ConsoleState {
    std::mutex mutex;  // guards handlers, queue and nextId
    std::shared_ptr<const std::vector<std::shared_ptr<Console::Entry>>> handlers =
        std::make_shared<std::vector<std::shared_ptr<Console::Entry>>>();
    std::deque<QueuedMessage> queue;
    Console::HandlerId nextId = 1;
    std::mutex sinkMutex;  // keeps lines of different threads whole; guards sink
    ConsoleSink sink;
    std::atomic<bool> sinkEnabled{true};
};

ConsoleState& State() {
    static ConsoleState* state = new ConsoleState();  // never destroyed: threads may log at exit
    return *state;
}

thread_local std::vector<Console::HandlerId> tlsRunning;  // handlers running on this thread
// Set while the threaded handlers of a repeated message run: what they write about it (the
// game log's echo) is a repeat too and stays off the sink.
thread_local int tlsEchoOfRepeat = 0;

void Print(const std::string& text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
}  // namespace

const char* LogTypeTag(LogType type) {
    switch (type) {
        case LogType::Error: return "[error] ";
        case LogType::Assert: return "[assert] ";
        case LogType::Warning: return "[warning] ";
        case LogType::Log: return "[info] ";
        case LogType::Exception: return "[exception] ";
    }
    return "[info] ";
}

void Console::Write(LogType type, std::string_view message, std::string_view stackTrace) {
    ConsoleState& s = State();
    bool repeat = false;
    if (s.sinkEnabled.load(std::memory_order_relaxed) && tlsEchoOfRepeat == 0) {
        std::lock_guard lock(s.sinkMutex);
        Print(s.sink.Format(type, message, repeat));
    }

    std::shared_ptr<const std::vector<std::shared_ptr<Entry>>> handlers;
    bool anyMainThread = false;
    {
        std::lock_guard lock(s.mutex);
        handlers = s.handlers;
        for (const auto& e : *handlers) anyMainThread |= !e->threaded;
        if (anyMainThread) s.queue.push_back({std::string(message), std::string(stackTrace), type});
    }
    if (handlers->empty()) return;
    struct EchoScope {
        bool on;
        explicit EchoScope(bool on) : on(on) { tlsEchoOfRepeat += on; }
        ~EchoScope() { tlsEchoOfRepeat -= on; }
    } echo(repeat);
    std::string msg(message), trace(stackTrace);
    for (const auto& e : *handlers) {
        if (!e->threaded || e->removed.load()) continue;
        e->running.fetch_add(1);
        if (!e->removed.load()) {
            tlsRunning.push_back(e->id);
            try {
                e->handler(msg, trace, type);
            } catch (...) {
                // A handler's failure must not travel into the writer.
            }
            tlsRunning.pop_back();
        }
        e->running.fetch_sub(1);
    }
}

Console::HandlerId Console::Add(Handler handler, bool threaded) {
    ConsoleState& s = State();
    std::lock_guard lock(s.mutex);
    auto entry = std::make_shared<Entry>();
    entry->id = s.nextId++;
    entry->threaded = threaded;
    entry->handler = std::move(handler);
    // A Write already under way keeps its old list, so a new handler gets only later messages.
    auto copy = std::make_shared<std::vector<std::shared_ptr<Entry>>>(*s.handlers);
    copy->push_back(entry);
    s.handlers = std::move(copy);
    return entry->id;
}

Console::HandlerId Console::AddThreadedHandler(Handler handler) { return Add(std::move(handler), true); }
Console::HandlerId Console::AddMainThreadHandler(Handler handler) { return Add(std::move(handler), false); }

void Console::RemoveHandler(HandlerId id) {
    ConsoleState& s = State();
    std::shared_ptr<Entry> removed;
    {
        std::lock_guard lock(s.mutex);
        auto copy = std::make_shared<std::vector<std::shared_ptr<Entry>>>();
        for (const auto& e : *s.handlers) {
            if (e->id == id) removed = e;
            else copy->push_back(e);
        }
        s.handlers = std::move(copy);
    }
    if (!removed) return;
    removed->removed.store(true);
    // A handler may remove itself. If two of its calls are nested on this thread, own is 2 and the
    // wait ends at a count of 2; waiting for 0 would never end, as those calls cannot return
    // before this one does.
    int own = 0;
    for (HandlerId running : tlsRunning) own += running == id;
    while (removed->running.load() > own) std::this_thread::yield();
}

void Console::DispatchMainThread() {
    ConsoleState& s = State();
    {
        std::lock_guard lock(s.mutex);
        if (s.queue.empty()) return;  // the usual frame: no queue is made
    }
    std::deque<QueuedMessage> pending;
    std::shared_ptr<const std::vector<std::shared_ptr<Entry>>> handlers;
    {
        std::lock_guard lock(s.mutex);
        // Messages written by the handlers below land in the emptied queue and wait for the next
        // dispatch, so the loop is bounded.
        pending.swap(s.queue);
        handlers = s.handlers;
    }
    for (const auto& m : pending) {
        for (const auto& e : *handlers) {
            // The snapshot may still hold a handler that an earlier one in this loop has removed.
            if (e->threaded || e->removed.load()) continue;
            try {
                e->handler(m.message, m.stackTrace, m.type);
            } catch (...) {
            }
        }
    }
}

void Console::FlushRepeats() {
    ConsoleState& s = State();
    std::lock_guard lock(s.sinkMutex);
    Print(s.sink.TakeRepeatLine());
}

void Console::SetDefaultSinkEnabled(bool enabled) { State().sinkEnabled.store(enabled); }
bool Console::DefaultSinkEnabled() { return State().sinkEnabled.load(); }

}  // namespace VellumEngine
