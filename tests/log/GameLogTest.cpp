/*
 * Makes log calls from functions with known names and compares the exact text that reaches the log
 * folder and the console. Text echoed to the console passes the log's own console hook, so one
 * error can produce a second entry, marked SYS_ERROR; tests that need plain file contents use the
 * FILE way, which has no echo. Tests that build a new log for each case move the content root
 * first, because logged() joins every file in the folder. The last tests cover the single shared
 * instance: its replacement, its removal and a folder it cannot use.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LogFixture.h"
#include "engine/Console.h"
#include "engine/Debug.h"
#include "log/GameLog.h"

using namespace Quillbase;
using QuillTest::ReadFile;
using QuillTest::WriteFile;
using VellumEngine::Console;
using VellumEngine::LogType;
namespace fs = std::filesystem;

// Callers with known names, so that the labels of their entries are known too.
namespace Quillbase::LogTestCallers {
// An entry's label names the function that called the log, so these method names are part of the
// expected texts. Renaming one, or calling the log through a further helper, changes the labels.
struct Util {
    static void Log(GameLog& log, std::string_view text) { log.Info(text); }
    static void LogWarning(GameLog& log, std::string_view text) { log.Warin(text); }
    static void LogError(GameLog& log, std::string_view text) { log.Error(text); }
    static void LogDebug(GameLog& log, std::string_view text) { log.Debug(text); }
    static void LogExcept(GameLog& log, const Failure& f) { log.Except(f); }
    static void Write(GameLog& log, int level, std::string_view text, const Failure* f) { log.Write(level, text, f); }
    static std::string LabelHere() { return GameLog::GetStackInfo(); }
    // The direct caller here is the lambda, yet the label is expected to name the function around
    // it.
    static std::string LabelInLambda() {
        return [] { return GameLog::GetStackInfo(); }();
    }
};
}  // namespace Quillbase::LogTestCallers

namespace {
using Caller = Quillbase::LogTestCallers::Util;
// Scopes are joined by "." and the function follows a "-", so Log gives
// "Quillbase.LogTestCallers.Util-Log(): ".
const std::string kCallerScope = "Quillbase.LogTestCallers.Util-";

class GameLogTest : public QuillTest::LogFixture {
protected:
    // Everything in the log folder, file after file, with the times taken out.
    std::string logged() const {
        // Each time is replaced by T, which is why the expected entries read "[INFO][T][...".
        auto files = FilesIn(logDir());
        std::string all;
        for (const auto& name : files) all += ReadFile(logDir() + name);
        return WithoutTimes(all);
    }
    // Counts how many descriptors of this process lead to the file, through the links in
    // /proc/self/fd. The path must be absolute, as the link targets are.
    static int OpenDescriptorsOf(const std::string& path) {
        int count = 0;
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
            // A descriptor can be gone by the time its link is read. The error is dropped, and the
            // empty path returned then matches nothing.
            std::error_code linkError;
            if (fs::read_symlink(fd.path(), linkError) == fs::path(path)) ++count;
        }
        return count;
    }
};

TEST_F(GameLogTest, FreshLogAcceptsEveryLevelWithItsLevelTextAndCallerLabel) {
    GameLog log(LogOutputWay::FILE);
    EXPECT_EQ(log.levelList(), (std::vector<LogLevel>{LogLevel::DEBUG, LogLevel::INFO, LogLevel::WARIN, LogLevel::ERROR,
                                                      LogLevel::EXCEPT}));
    // The calls follow the order of the level list and the whole output is compared at once, so a
    // missing, extra or misplaced entry fails.
    Caller::LogDebug(log, "d");
    Caller::Log(log, "i");
    Caller::LogWarning(log, "w");
    Caller::LogError(log, "e");
    Caller::LogExcept(log, Failure{"m", "s"});
    EXPECT_EQ(logged(), "[DEBUG][T][" + kCallerScope + "LogDebug(): ] d\n"
                        "[INFO][T][" + kCallerScope + "Log(): ] i\n"
                        "[WARNING][T][" + kCallerScope + "LogWarning(): ] w\n"
                        "[ERROR][T][" + kCallerScope + "LogError(): ] e\n"
                        "[EXCEPT][T][" + kCallerScope + "LogExcept(): ] message:m\nreason:s\n");
    EXPECT_TRUE(messages().empty());  // FILE: nothing on the console
}

// One error call with output to file and console leaves two entries: the console echo triggers the
// hook, which writes its SYS_ERROR entry before the original ERROR entry reaches the file.
TEST_F(GameLogTest, ErrorEchoComesBackThroughTheHookAndStandsBeforeItsCause) {
    GameLog log(LogOutputWay::ALL);
    Caller::LogError(log, "boom");

    const std::string label = kCallerScope + "LogError(): ";
    const std::string cause = "[ERROR][T][" + label + "] boom";
    const std::string head = "[SYS_ERROR][T][VellumEngine.Console-Write(): ] message:" + cause + "\nreason:";
    const std::string content = logged();
    // Both ends are asserted because the cutting below relies on them. The content is head, trace,
    // newline, cause, newline, so the trace is as long as the whole less head, cause and 2.
    ASSERT_TRUE(content.starts_with(head)) << content;
    ASSERT_TRUE(content.ends_with("\n" + cause + "\n")) << content;
    // The reason is the stack trace of the echo: the writer's own console call.
    std::string trace = content.substr(head.size(), content.size() - head.size() - cause.size() - 2);
    EXPECT_NE(trace.find("LogWrite::write"), std::string::npos) << trace;
    // The trace is kept on one line, so the whole report takes two: message and reason.
    EXPECT_EQ(trace.find('\n'), std::string::npos) << trace;

    auto shown = messages();
    // The SYS_ERROR entry is echoed as an ordinary Log message, a type the hook passes over, so
    // nothing comes back a second time.
    ASSERT_EQ(shown.size(), 2u);  // the chain ends after one round
    EXPECT_EQ(shown[0].type, LogType::Error);
    EXPECT_EQ(WithoutTimes(shown[0].text), "[ERROR][T][" + label + "] boom");
    EXPECT_EQ(shown[1].type, LogType::Log);
    EXPECT_TRUE(shown[1].text.starts_with("[SYS_ERROR]")) << shown[1].text;
}

// Warnings and infos are echoed with types the hook ignores and leave one entry. A logged failure
// is echoed as an error, so its report stands before it.
TEST_F(GameLogTest, EchoSeverityDecidesWhatComesBack) {
    struct Case { const char* name; std::function<void(GameLog&)> call; std::vector<std::string> firstPieces; };
    const Case cases[] = {
        {"warning", [](GameLog& l) { Caller::LogWarning(l, "w"); }, {"[WARNING]"}},
        {"info", [](GameLog& l) { Caller::Log(l, "i"); }, {"[INFO]"}},
        {"except: echoed as a console error", [](GameLog& l) { Caller::LogExcept(l, Failure{"m", "s"}); },
         {"[SYS_ERROR]", "[EXCEPT]"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, or logged() would also return the entries of the
        // cases before.
        UseContentRoot(temp_ / ("echo" + std::to_string(index++)));
        GameLog log(LogOutputWay::ALL);
        c.call(log);
        std::vector<std::string> pieces;
        std::string content = logged();
        // Takes the first bracket of every line that begins with "[". Continuation lines such as
        // "reason:s" are passed over, and so is the "[EXCEPT]" quoted inside the SYS_ERROR line,
        // as it does not begin a line.
        for (size_t at = 0; at < content.size(); at = content.find('\n', at) + 1)
            if (content[at] == '[') pieces.push_back(content.substr(at, content.find(']', at) - at + 1));
        EXPECT_EQ(pieces, c.firstPieces);
    }
}

TEST_F(GameLogTest, HookLogsEngineErrorsAndExceptionsOnly) {
    struct Case { LogType type; std::string message; std::string expected; };
    // An engine message that the hook drops both as an error and as an exception; the last two
    // cases show that other texts of these two types are logged.
    const std::string splat = "Terrain: Failed to get pixels of splat texture 3";
    const Case cases[] = {
        {LogType::Warning, "w", ""},
        {LogType::Assert, "a", ""},
        {LogType::Log, "l", ""},
        {LogType::Error, splat, ""},
        {LogType::Exception, splat, ""},
        {LogType::Error, "boom", "[SYS_ERROR][T][VellumEngine.Console-Write(): ] message:boom\nreason:trace\n"},
        {LogType::Exception, "thrown", "[SYS_EXCEPT][T][VellumEngine.Console-Write(): ] message:thrown\nreason:trace\n"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + " " + VellumEngine::LogTypeTag(c.type));
        UseContentRoot(temp_ / ("hook" + std::to_string(index++)));
        GameLog log(LogOutputWay::FILE);
        // Writing to the console directly leaves the hook as the only way into the file, and the
        // third argument comes out after "reason:".
        Console::Write(c.type, c.message, "trace");
        EXPECT_EQ(logged(), c.expected);
    }
}

// The flag is looked at when a message arrives: what came while it was set is lost, not kept for
// later, and the next message after it is cleared is logged.
TEST_F(GameLogTest, HookIgnoresEverythingWhileReportsAreClosed) {
    GameLog log(LogOutputWay::FILE);
    log.isCloseReport = true;
    Console::Write(LogType::Error, "ignored", "trace");
    log.isCloseReport = false;
    Console::Write(LogType::Error, "taken", "trace");
    EXPECT_EQ(logged(), "[SYS_ERROR][T][VellumEngine.Console-Write(): ] message:taken\nreason:trace\n");
}

// An empty level list lets nothing through, and "ERROR" then opens just that level. The engine's
// reports obey the list as well: its error passes along with ERROR, while its exception is dropped
// just as EXCEPT is.
TEST_F(GameLogTest, ClearThenAddLevelErrorAcceptsOnlyErrors) {
    GameLog log(LogOutputWay::FILE);
    log.Clear();
    Caller::Log(log, "dropped while empty");
    log.AddLevel("ERROR");
    EXPECT_EQ(log.levelList(), std::vector<LogLevel>{LogLevel::ERROR});

    Caller::LogDebug(log, "d");
    Caller::Log(log, "i");
    Caller::LogWarning(log, "w");
    Caller::LogExcept(log, Failure{"m", "s"});
    Console::Write(LogType::Exception, "engine exception", "t");
    Caller::LogError(log, "e");
    Console::Write(LogType::Error, "engine error", "t");
    EXPECT_EQ(logged(), "[ERROR][T][" + kCallerScope + "LogError(): ] e\n"
                        "[SYS_ERROR][T][VellumEngine.Console-Write(): ] message:engine error\nreason:t\n");
}

// The text must match exactly, with no trimming or change of case. The enumerator WARIN goes by
// the text "WARNING", and "ALL" is refused as text although LogLevel::ALL works as a value. An
// unknown, empty or null text adds nothing.
TEST_F(GameLogTest, AddLevelByTextTakesOnlyTheExactLevelTexts) {
    struct Case { const char* text; std::vector<LogLevel> expected; };
    const Case cases[] = {
        {"INFO", {LogLevel::INFO}},      {"DEBUG", {LogLevel::DEBUG}},   {"WARNING", {LogLevel::WARIN}},
        {"ERROR", {LogLevel::ERROR}},    {"EXCEPT", {LogLevel::EXCEPT}}, {"Warning", {}},
        {"WARIN", {}},                   {"info", {}},                   {" INFO", {}},
        {"ALL", {}},                     {"", {}},                       {nullptr, {}},
    };
    GameLog log(LogOutputWay::CONSLE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // One log serves all cases, so the level of the case before has to go first.
        log.Clear();
        log.AddLevel(c.text);
        EXPECT_EQ(log.levelList(), c.expected);
    }
}

// ALL is never stored itself: it appends the levels still missing. INFO was added first and stays
// in front, and DEBUG, WARIN, ERROR and EXCEPT follow.
TEST_F(GameLogTest, AddLevelAllKeepsTheOrderAndAddsNoDuplicates) {
    GameLog log(LogOutputWay::CONSLE);
    log.Clear();
    log.AddLevel(LogLevel::INFO);
    log.AddLevel(LogLevel::ALL);
    const std::vector<LogLevel> expected{LogLevel::INFO, LogLevel::DEBUG, LogLevel::WARIN, LogLevel::ERROR, LogLevel::EXCEPT};
    EXPECT_EQ(log.levelList(), expected);
    log.AddLevel(LogLevel::WARIN);
    // Zero and negative values are ignored and must not enter the list.
    log.AddLevel(LogLevel(0));
    log.AddLevel(LogLevel(-4));
    log.AddLevel(LogLevel::ALL);
    EXPECT_EQ(log.levelList(), expected);
}

// A number is written only if its level is in the list, and the text in front is looked up from
// the number: 2 gives INFO, 4 ERROR, 5 EXCEPT. A failure adds its message and reason on new lines
// after the text.
TEST_F(GameLogTest, PublicWriteLooksUpTheLevelTextByNumber) {
    struct Case { const char* name; int level; bool withFailure; std::string expected; };
    const std::string label = kCallerScope + "Write(): ";
    const Case cases[] = {
        {"7 is not enabled", 7, false, ""},
        {"0 is never enabled", 0, false, ""},
        {"2 without failure", 2, false, "[INFO][T][" + label + "] x\n"},
        {"4 with failure", 4, true, "[ERROR][T][" + label + "] x\nmessage:m\nreason:s\n"},
        {"5 with failure", 5, true, "[EXCEPT][T][" + label + "] x\nmessage:m\nreason:s\n"},
        {"9 once added: empty level text", 9, false, "[][T][" + label + "] x\n"},
    };
    const Failure failure{"m", "s"};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseContentRoot(temp_ / ("write" + std::to_string(index++)));
        GameLog log(LogOutputWay::FILE);
        // A number without a level text can still be enabled. Its entry is then written with empty
        // brackets, whereas 7, which is not added, writes nothing.
        if (c.level == 9) log.AddLevel(LogLevel(9));
        Caller::Write(log, c.level, "x", c.withFailure ? &failure : nullptr);
        EXPECT_EQ(logged(), c.expected);
    }
}

TEST_F(GameLogTest, EmptyTextIsDroppedEvenWhenItsLevelIsEnabled) {
    // With ALL and a fresh level list both outputs are open, so only the empty text can be what
    // stops these entries.
    GameLog log(LogOutputWay::ALL);
    Caller::LogError(log, "");
    Caller::Write(log, 2, "", nullptr);
    EXPECT_EQ(logged(), "");
    EXPECT_TRUE(messages().empty());
}

TEST_F(GameLogTest, OutputWayIsTheWritersAndChangingItOpensNoFile) {
    GameLog log(LogOutputWay::CONSLE);
    EXPECT_EQ(log.outputWay(), LogOutputWay::CONSLE);
    // The way is switched after construction, and no file was opened for CONSLE. The entry below
    // therefore reaches neither output, and even the log folder is not created.
    log.setOutputWay(LogOutputWay::FILE);
    EXPECT_EQ(log.outputWay(), LogOutputWay::FILE);
    EXPECT_EQ(log.logWrite()->outputWay(), LogOutputWay::FILE);
    Caller::Log(log, "nowhere");
    EXPECT_FALSE(fs::exists(logDir()));
    EXPECT_TRUE(messages().empty());
}

TEST_F(GameLogTest, CloseEndsFileOutput) {
    GameLog log(LogOutputWay::ALL);
    Caller::Log(log, "kept");
    log.close();
    Caller::Log(log, "console only");
    EXPECT_EQ(logged(), "[INFO][T][" + kCallerScope + "Log(): ] kept\n");
    // Closing ends only the file: both calls are echoed to the console, while the file keeps the
    // first alone.
    EXPECT_EQ(messages().size(), 2u);
}

// The table holds spellings of several compilers for the same kinds of function. Return type,
// parameters, template arguments and unnamed namespaces are left out, and a lambda takes the name
// of the function around it. A call operator of a class keeps its own name. With no scope the
// label starts at the "-", as in "-main(): ".
TEST_F(GameLogTest, LabelsNameTheCallingFunctionInScriptStyle) {
    struct Case { const char* signature; const char* label; };
    const Case cases[] = {
        {"static void Quillbase::Util::Log(std::string_view)", "Quillbase.Util-Log(): "},
        {"void Quillbase::Util::LogWarning(std::string_view)", "Quillbase.Util-LogWarning(): "},
        {"void __cdecl Quillbase::Util::LogError(class std::basic_string_view<char,struct std::char_traits<char> >)",
         "Quillbase.Util-LogError(): "},
        {"Quillbase::Util::Caller()::<lambda(int)>", "Quillbase.Util-Caller(): "},
        {"auto Quillbase::Util::Caller()::(lambda at a.cpp:6:27)::operator()(int) const", "Quillbase.Util-Caller(): "},
        {"std::vector<T> Quillbase::Util::Pick(T) const [with T = int]", "Quillbase.Util-Pick(): "},
        {"int Quillbase::Box<T>::Get() [with T = std::map<int, int>]", "Quillbase.Box-Get(): "},
        {"void Quillbase::{anonymous}::Helper::Run()", "Quillbase.Helper-Run(): "},
        {"void Quillbase::(anonymous namespace)::Helper::Run()", "Quillbase.Helper-Run(): "},
        {"GameLib::socket::SocketNative::SocketNative()", "GameLib.socket.SocketNative-SocketNative(): "},
        {"void Quillbase::Util::operator()() const", "Quillbase.Util-operator()(): "},
        {"void Quillbase::Reset()", "Quillbase-Reset(): "},
        {"int main()", "-main(): "},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GameLog::LabelOfFunction(c.signature), c.label) << c.signature;

    // These two labels come from the compiler in use, unlike the fixed signatures above.
    EXPECT_EQ(Caller::LabelHere(), kCallerScope + "LabelHere(): ");
    EXPECT_EQ(Caller::LabelInLambda(), kCallerScope + "LabelInLambda(): ");
}

TEST_F(GameLogTest, ReplacingTheInstanceRetiresTheOldHookAndFile) {
    EXPECT_EQ(GameLog::instance(), nullptr);
    GameLog* first = &GameLog::CreateInstance(LogOutputWay::ALL);
    EXPECT_EQ(GameLog::instance(), first);
    // The path is fetched before the instance is replaced; first must not be used after that.
    const std::string file = first->logWrite()->currentFilePath();
    for (int restart = 0; restart < 3; ++restart) GameLog::CreateInstance(LogOutputWay::ALL);
    EXPECT_EQ(GameLog::instance()->logWrite()->currentFilePath(), file);  // the same day's file, continued
    // Four instances have had this file by now. A count above one would mean that a replaced
    // instance still holds it.
    EXPECT_EQ(OpenDescriptorsOf(file), 1);

    // Every hook still in place would log this message once, so a single "message:engine boom"
    // shows that the replaced instances no longer listen.
    VellumEngine::Debug::LogError("engine boom");
    std::string content = logged();
    size_t count = 0;
    for (size_t at = content.find("message:engine boom"); at != std::string::npos; at = content.find("message:engine boom", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << content;
    // The log echoes its report as type Log, which leaves the engine's own message as the only
    // error.
    EXPECT_EQ(messagesOfType(LogType::Error).size(), 1u);

    GameLog::DestroyInstance();
    EXPECT_EQ(GameLog::instance(), nullptr);
    EXPECT_EQ(OpenDescriptorsOf(file), 0);
    // With the instance gone the hook must be gone too, so this message reaches the console but no
    // file.
    VellumEngine::Debug::LogError("after the log is gone");
    EXPECT_EQ(logged().find("after the log is gone"), std::string::npos);
}

TEST_F(GameLogTest, UnusableFolderReportsOnceAndTheHookFindsNoFile) {
    // An ordinary file stands where the content folder should be, so no log folder can be made
    // beneath it.
    WriteFile(temp_ / "blocker", "a file");
    UseContentRoot(temp_ / "blocker");
    GameLog& log = GameLog::CreateInstance(LogOutputWay::ALL);
    // Construction itself reports the failure, as one console error.
    ASSERT_EQ(messagesOfType(LogType::Error).size(), 1u);
    EXPECT_TRUE(messagesOfType(LogType::Error)[0].text.starts_with("message:"));

    // The error echo comes back as a SYS_ERROR entry; it finds no file and the chain ends.
    clearMessages();
    Caller::LogError(log, "console only");
    auto shown = messages();
    // Output to the console goes on without a file: first the echo, then its SYS_ERROR report.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].type, LogType::Error);
    EXPECT_EQ(shown[1].type, LogType::Log);
    EXPECT_TRUE(shown[1].text.starts_with("[SYS_ERROR]"));
    // Two attempted entries later the file is still not open.
    EXPECT_FALSE(log.logWrite()->isFileOpen());
}

}  // namespace
