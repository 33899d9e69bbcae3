#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace VellumEngine {

// Kinds of console message, in the engine's numbering.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeTag(LogType type);

// The engine console. Any thread may write. Threaded handlers run synchronously on the
// writing thread (and may write again from inside); main-thread handlers get the message
// queued and dispatched during the frame. The default sink prints each message to standard
// error, every line with its severity tag, and counts an error that repeats
// (engine/ConsoleSink).
class Console {
public:
    using Handler = std::function<void(const std::string& message, const std::string& stackTrace, LogType type)>;
    using HandlerId = std::uint64_t;

    static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

    static HandlerId AddThreadedHandler(Handler handler);
    static HandlerId AddMainThreadHandler(Handler handler);
    // Waits for calls of the handler running on other threads, so that whatever it
    // captured may be released right after.
    static void RemoveHandler(HandlerId id);

    // Delivers queued messages to the main-thread handlers (the frame loop calls it).
    static void DispatchMainThread();

    // Prints the count of repeated errors not yet told (the player calls it at the end).
    static void FlushRepeats();

    static void SetDefaultSinkEnabled(bool enabled);
    static bool DefaultSinkEnabled();

    struct Entry;  // a registered handler

private:
    static HandlerId Add(Handler handler, bool threaded);
};

}  // namespace VellumEngine
