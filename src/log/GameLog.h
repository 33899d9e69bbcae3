#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Console.h"
#include "log/Failure.h"
#include "log/LogLevel.h"
#include "log/LogOutputWay.h"
#include "log/LogWrite.h"

namespace Quillbase {

// The process-wide levelled log. It accepts entries by level, labels each with the
// function that made it ("Quillbase.Util-Log(): ") and hands it to its LogWrite. At
// construction it hooks the engine console, so engine errors and exceptions written by
// any thread are logged too, as "SYS_ERROR" and "SYS_EXCEPT".
//
// Caller labels come from the call site: every level method takes a defaulted
// std::source_location, so the label names the function whose code called it. A wrapper
// that logs on behalf of its own caller takes a source_location the same way and passes
// it on.
class GameLog {
public:
    static constexpr std::string_view STR_DEBUG = "DEBUG";
    static constexpr std::string_view STR_INFO = "INFO";
    static constexpr std::string_view STR_WARIN = "WARNING";
    static constexpr std::string_view STR_ERROR = "ERROR";
    static constexpr std::string_view STR_EXCEPT = "EXCEPT";

    // Enables the five levels, makes the writer (which opens today's file for FILE and
    // ALL) and registers the report hook.
    explicit GameLog(LogOutputWay outputWay = LogOutputWay::CONSLE);
    // Unregisters the hook (waiting for calls running on other threads) and closes the file.
    ~GameLog();
    GameLog(const GameLog&) = delete;
    GameLog& operator=(const GameLog&) = delete;

    // The single log of the process. Creating a new one first retires the old one: its
    // hook goes and its file closes, so a restart of the boot scene neither logs engine
    // errors twice nor leaks the file. Main thread only.
    static GameLog* instance();
    static GameLog& CreateInstance(LogOutputWay outputWay = LogOutputWay::CONSLE);
    static void DestroyInstance();

    void AddLevel(LogLevel level);          // ALL adds levels 1 to 5 in order
    void AddLevel(std::string_view level);  // exact texts "DEBUG", "INFO", "WARNING", "ERROR", "EXCEPT"
    void AddLevel(const char* level);       // null does nothing
    void Clear();
    std::vector<LogLevel> levelList() const;

    void Debug(std::string_view text, std::source_location where = std::source_location::current());
    void Info(std::string_view text, std::source_location where = std::source_location::current());
    void Warin(std::string_view text, std::source_location where = std::source_location::current());
    void Error(std::string_view text, std::source_location where = std::source_location::current());
    // "message:" + message + "\nreason:" + stack trace, at EXCEPT.
    void Except(const Failure& exception, std::source_location where = std::source_location::current());
    // By level number: 1 "DEBUG" ... 5 "EXCEPT", any other number the empty level text
    // (accepted only when that number was added). A failure is appended to the text.
    void Write(std::int32_t level, std::string_view text, const Failure* exception = nullptr,
               std::source_location where = std::source_location::current());

    void close();
    LogOutputWay outputWay() const;
    void setOutputWay(LogOutputWay way);

    // While set, the report hook ignores everything.
    std::atomic<bool> isCloseReport{false};

    LogWrite* logWrite() const { return logWrite_.get(); }

    // The label of the function in which a location was captured.
    static const std::string& GetStackInfo(const std::source_location& where = std::source_location::current());
    // The label for a compiler's function signature, e.g. "static void Quillbase::Util::Log(std::string_view)"
    // gives "Quillbase.Util-Log(): ": namespaces and classes joined by ".", then "-", the
    // function's name and "(): ". Template arguments and parameters are left out; code in
    // a lambda counts as code of the function around it.
    static std::string LabelOfFunction(std::string_view signature);
    // The label of the hook's entries: the engine function that delivers console reports.
    static constexpr std::string_view kReportLabel = "VellumEngine.Console-Write(): ";

private:
    void Add(std::int32_t level);
    bool Accepts(std::int32_t level) const;
    void FilterAndWrite(std::int32_t level, std::string_view levelText, std::string_view text,
                        const std::source_location& where);
    void SysLogWrite(LogLevel level, std::string_view levelText, std::string_view text);
    void ProcessExceptionReport(const std::string& message, const std::string& stackTrace, VellumEngine::LogType type);

    std::unique_ptr<LogWrite> logWrite_;
    mutable std::mutex levelMutex_;  // guards levelList_; readers on any thread use enabledMask_
    std::vector<LogLevel> levelList_;
    std::atomic<std::uint64_t> enabledMask_{0};  // bit n set: level n (1..63) enabled
    VellumEngine::Console::HandlerId reportHook_ = 0;
};

}  // namespace Quillbase
