/*
 * Filters log entries by level, puts the calling function's label in front and passes them to the
 * writer. An entry made by game code goes through the level check, then a per-thread label cache,
 * then LogWrite; an engine report enters through the console hook and gets a fixed label instead.
 * Levels live twice, in an ordered list under a mutex and in an atomic bit mask, so that the usual
 * check takes no lock. The writer has to exist for as long as the hook is registered, which sets
 * the order of construction and destruction.
 */
#include "log/GameLog.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>

namespace Quillbase {
using VellumEngine::Console;
using VellumEngine::LogType;

namespace {

// A local static is built on first use, so the slot is ready even for a caller that runs during
// static initialization.
std::unique_ptr<GameLog>& InstanceSlot() {
    static std::unique_ptr<GameLog> slot;
    return slot;
}

// Matched anywhere in an engine report's message; such reports are dropped whatever their type.
constexpr std::string_view kSplatTextureNoise = "Failed to get pixels of splat texture";

bool IsOpening(char c) { return c == '(' || c == '<' || c == '[' || c == '{'; }
bool IsClosing(char c) { return c == ')' || c == '>' || c == ']' || c == '}'; }

// Removes one bracketed group that ends the text: "get(int)" -> "get", "Box<T>" -> "Box".
std::string_view WithoutTrailingGroup(std::string_view text, char open, char close) {
    if (text.empty() || text.back() != close) return text;
    int depth = 0;
    // Counting depth from the back finds the opener that belongs to the last closer, so
    // "Box<List<int>>" gives "Box" and not "Box<List". Text without a matching opener is returned
    // whole.
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == close) ++depth;
        else if (text[i] == open && --depth == 0) return text.substr(0, i);
    }
    return text;
}

bool StartsWith(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (auto p : prefixes)
        if (text.starts_with(p)) return true;
    return false;
}

}  // namespace

// ---- caller labels ----

std::string GameLog::LabelOfFunction(std::string_view s) {
    // GCC appends template arguments as " [with T = int]". They go first, as they stand behind the
    // qualifiers that the next loop looks for at the very end.
    if (size_t with = s.find(" [with "); with != std::string_view::npos) s = s.substr(0, with);
    // Repeats until a full pass removes nothing, since qualifiers stack: "f() const noexcept"
    // loses " noexcept" in the first pass and " const" in the second.
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (std::string_view q : {" const", " volatile", " &&", " &", " noexcept"})
            if (s.ends_with(q)) {
                s.remove_suffix(q.size());
                trimmed = true;
            }
    }

    // The qualified name follows the return type, after the last blank outside brackets.
    size_t start = 0;
    // Scanning backwards, a closer raises the depth and an opener lowers it, so blanks within
    // parameters are passed over. For "static void Quillbase::Util::Log(std::string_view)" the
    // scan stops at the blank before "Quillbase" and start is 12. A constructor has no return
    // type, and start stays 0.
    int depth = 0;
    for (size_t i = s.size(); i-- > 0;) {
        if (IsClosing(s[i])) ++depth;
        else if (IsOpening(s[i])) --depth;
        else if (s[i] == ' ' && depth == 0) {
            start = i + 1;
            break;
        }
    }

    std::vector<std::string_view> scopes;
    depth = 0;
    size_t from = start;
    // Splits at "::" outside brackets only; the one in "(std::string_view)" stays inside its
    // scope.
    for (size_t i = start; i < s.size(); ++i) {
        if (IsOpening(s[i])) ++depth;
        else if (IsClosing(s[i])) --depth;
        else if (depth == 0 && s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            scopes.push_back(s.substr(from, i - from));
            // Steps over both colons: with the first at 21, i becomes 22 and the next scope starts
            // at 23.
            from = ++i + 1;
        }
    }
    scopes.push_back(s.substr(from));

    std::vector<std::string_view> names;
    for (std::string_view scope : scopes) {
        // Code in a lambda belongs to the function that holds the lambda.
        if (StartsWith(scope, {"<lambda", "(lambda", "(anonymous class)", "<unnamed", "`anonymous"})) break;
        if (StartsWith(scope, {"{anonymous}", "(anonymous namespace)", "`anonymous namespace'"})) continue;
        // Parameters come off before template arguments, because they stand last: "Get<int>(int)"
        // becomes "Get<int>", then "Get".
        scope = WithoutTrailingGroup(WithoutTrailingGroup(scope, '(', ')'), '<', '>');
        if (!scope.empty()) names.push_back(scope);
    }
    if (names.empty()) return {};

    std::string label;
    // Joins all names but the last, which follows the dash. A function outside any scope has
    // nothing before it: "int main()" gives "-main(): ".
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        if (i) label += '.';
        label.append(names[i]);
    }
    label += '-';
    label.append(names.back());
    label += "(): ";
    return label;
}

// The cache is per thread and so needs no lock. The returned reference survives later insertions,
// because unordered_map does not move its elements, but it must not outlive the thread.
const std::string& GameLog::GetStackInfo(const std::source_location& where) {
    // function_name() is a constant text per function, so its address is a stable key.
    thread_local std::unordered_map<const char*, std::string> labels;
    const char* signature = where.function_name();
    auto found = labels.find(signature);
    if (found == labels.end()) found = labels.emplace(signature, LabelOfFunction(signature)).first;
    return found->second;
}

// ---- life cycle ----

GameLog::GameLog(LogOutputWay outputWay) {
    for (std::int32_t level = 1; level <= 5; ++level) Add(level);
    logWrite_ = std::make_unique<LogWrite>(outputWay);
    // Registered last: a report may arrive from another thread at once, and its handler needs the
    // levels and the writer in place.
    reportHook_ = Console::AddThreadedHandler(
        [this](const std::string& message, const std::string& stackTrace, LogType type) {
            ProcessExceptionReport(message, stackTrace, type);
        });
}

GameLog::~GameLog() {
    Console::RemoveHandler(reportHook_);
    close();
}

GameLog* GameLog::instance() { return InstanceSlot().get(); }

GameLog& GameLog::CreateInstance(LogOutputWay outputWay) {
    auto& slot = InstanceSlot();
    // From here until the assignment instance() returns null, and pointers obtained from it
    // earlier are dangling.
    slot.reset();  // the old log's hook and file go before the new log opens its file
    slot = std::make_unique<GameLog>(outputWay);
    return *slot;
}

void GameLog::DestroyInstance() { InstanceSlot().reset(); }

// ---- levels ----

void GameLog::Add(std::int32_t level) {
    if (level < 1) return;
    std::lock_guard lock(levelMutex_);
    if (std::find(levelList_.begin(), levelList_.end(), LogLevel(level)) != levelList_.end()) return;
    levelList_.push_back(LogLevel(level));
    // Higher levels have no bit, as shifting a 64-bit value by 64 or more is undefined; they are
    // found through the list alone.
    if (level < 64) enabledMask_.fetch_or(std::uint64_t(1) << level);
}

bool GameLog::Accepts(std::int32_t level) const {
    if (level < 1) return false;
    // With levels 1 to 5 enabled the mask is 62: shifted by 3 it is 7, whose low bit accepts, and
    // shifted by 6 it is 0. Relaxed order is enough because no other data is read on the strength
    // of this bit.
    if (level < 64) return (enabledMask_.load(std::memory_order_relaxed) >> level) & 1;
    std::lock_guard lock(levelMutex_);
    return std::find(levelList_.begin(), levelList_.end(), LogLevel(level)) != levelList_.end();
}

void GameLog::AddLevel(LogLevel level) {
    if (level == LogLevel::ALL) {
        for (std::int32_t l = 1; l <= 5; ++l) Add(l);
        return;
    }
    Add(std::int32_t(level));
}

// The match is case-sensitive, and an unknown text changes nothing.
void GameLog::AddLevel(std::string_view level) {
    if (level == "INFO") Add(std::int32_t(LogLevel::INFO));
    else if (level == "DEBUG") Add(std::int32_t(LogLevel::DEBUG));
    else if (level == "WARNING") Add(std::int32_t(LogLevel::WARIN));
    else if (level == "ERROR") Add(std::int32_t(LogLevel::ERROR));
    else if (level == "EXCEPT") Add(std::int32_t(LogLevel::EXCEPT));
}

void GameLog::AddLevel(const char* level) {
    if (level) AddLevel(std::string_view(level));
}

void GameLog::Clear() {
    // List and mask change under one lock, so a concurrent Add cannot leave them disagreeing.
    // Afterwards every level is refused until one is added again.
    std::lock_guard lock(levelMutex_);
    levelList_.clear();
    enabledMask_.store(0);
}

std::vector<LogLevel> GameLog::levelList() const {
    std::lock_guard lock(levelMutex_);
    return levelList_;
}

// ---- entries ----

void GameLog::FilterAndWrite(std::int32_t level, std::string_view levelText, std::string_view text,
                             const std::source_location& where) {
    // Checked before the label is looked up, so a refused entry costs little more than one atomic
    // load.
    if (!Accepts(level)) return;
    logWrite_->write(GetStackInfo(where), levelText, text);
}

void GameLog::Debug(std::string_view text, std::source_location where) {
    FilterAndWrite(std::int32_t(LogLevel::DEBUG), STR_DEBUG, text, where);
}

void GameLog::Info(std::string_view text, std::source_location where) {
    FilterAndWrite(std::int32_t(LogLevel::INFO), STR_INFO, text, where);
}

void GameLog::Warin(std::string_view text, std::source_location where) {
    FilterAndWrite(std::int32_t(LogLevel::WARIN), STR_WARIN, text, where);
}

void GameLog::Error(std::string_view text, std::source_location where) {
    FilterAndWrite(std::int32_t(LogLevel::ERROR), STR_ERROR, text, where);
}

void GameLog::Except(const Failure& exception, std::source_location where) {
    // FilterAndWrite checks again; this earlier test saves joining the strings for an entry that
    // would be refused.
    if (!Accepts(std::int32_t(LogLevel::EXCEPT))) return;
    std::string text = "message:" + exception.message + "\nreason:" + exception.stackTrace;
    FilterAndWrite(std::int32_t(LogLevel::EXCEPT), STR_EXCEPT, text, where);
}

void GameLog::Write(std::int32_t level, std::string_view text, const Failure* exception, std::source_location where) {
    if (!Accepts(level)) return;
    static constexpr std::string_view kLevelTexts[] = {STR_DEBUG, STR_INFO, STR_WARIN, STR_ERROR, STR_EXCEPT};
    // Levels count from 1 and the table from 0, so level 3 reads index 2, "WARNING".
    std::string_view levelText = level >= 1 && level <= 5 ? kLevelTexts[level - 1] : std::string_view();
    if (!exception) {
        FilterAndWrite(level, levelText, text, where);
        return;
    }
    std::string full(text);
    // The leading newline parts the failure from the caller's text: "Save failed" is followed by
    // "message:" and "reason:" on lines of their own.
    full += "\nmessage:" + exception->message + "\nreason:" + exception->stackTrace;
    FilterAndWrite(level, levelText, full, where);
}

void GameLog::SysLogWrite(LogLevel level, std::string_view levelText, std::string_view text) {
    if (!Accepts(std::int32_t(level))) return;
    // The hook receives no source location, so the constant label stands in for a caller's.
    logWrite_->write(kReportLabel, levelText, text);
}

void GameLog::ProcessExceptionReport(const std::string& message, const std::string& stackTrace, LogType type) {
    // Runs on the thread that made the report, hence the atomic flag.
    if (isCloseReport.load()) return;
    if (message.find(kSplatTextureNoise) != std::string::npos) return;
    LogLevel level;
    std::string_view levelText;
    if (type == LogType::Error) {
        level = LogLevel::ERROR;
        levelText = "SYS_ERROR";
    } else if (type == LogType::Exception) {
        level = LogLevel::EXCEPT;
        levelText = "SYS_EXCEPT";
    } else {
        // Ordinary engine messages and warnings end here; only errors and exceptions are logged.
        return;
    }
    if (!Accepts(std::int32_t(level))) return;
    SysLogWrite(level, levelText, "message:" + message + "\nreason:" + stackTrace);
}

// ---- output ----

void GameLog::close() {
    if (logWrite_) logWrite_->close();
}

// The fallback covers the time in the constructor before the writer is made.
LogOutputWay GameLog::outputWay() const { return logWrite_ ? logWrite_->outputWay() : LogOutputWay::CONSLE; }

void GameLog::setOutputWay(LogOutputWay way) {
    if (logWrite_) logWrite_->setOutputWay(way);
}

}  // namespace Quillbase
