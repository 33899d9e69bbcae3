// What the default console sink prints: every line tagged, a repeating error told once and
// then counted until another error comes.
#include <gtest/gtest.h>

#include "engine/ConsoleSink.h"

using VellumEngine::ConsoleSink;
using VellumEngine::LogType;

namespace {
std::string Print(ConsoleSink& sink, LogType type, const std::string& text) {
    bool repeat = false;
    std::string out = sink.Format(type, text, repeat);
    EXPECT_EQ(repeat, out.empty()) << text;
    return out;
}
}  // namespace

TEST(ConsoleSink, EveryLineCarriesTheTag) {
    ConsoleSink sink;
    struct Case {
        LogType type;
        std::string text, printed;
    } cases[] = {
        {LogType::Log, "one line", "[info] one line\n"},
        {LogType::Error, "x.lua:1: boom\nstack traceback:\n\tx.lua:1: in main chunk",
         "[error] x.lua:1: boom\n[error] stack traceback:\n[error] \tx.lua:1: in main chunk\n"},
        {LogType::Warning, "", "[warning] \n"},
        {LogType::Exception, "ends in a line end\n", "[exception] ends in a line end\n"},
        {LogType::Assert, "a\n\nb", "[assert] a\n[assert] \n[assert] b\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Print(sink, c.type, c.text), c.printed) << c.text;
}

TEST(ConsoleSink, ARepeatingErrorIsCountedUntilItChanges) {
    ConsoleSink sink;
    const std::string error = "Game.lua:3: fails\nstack traceback:\n\tGame.lua:3: in function <Game.lua:3>";
    EXPECT_EQ(Print(sink, LogType::Error, error).substr(0, 26), "[error] Game.lua:3: fails\n");
    for (int frame = 0; frame < 299; ++frame) {
        EXPECT_EQ(Print(sink, LogType::Error, error), "");
        // Plain lines between the repeats are printed and do not end the count.
        EXPECT_EQ(Print(sink, LogType::Log, "tick"), "[info] tick\n");
    }
    // The same text of another kind is another error.
    EXPECT_EQ(Print(sink, LogType::Exception, "Game.lua:3: fails"),
              "[error] \u2026 repeated 299 times\n[exception] Game.lua:3: fails\n");
    EXPECT_EQ(Print(sink, LogType::Exception, "Game.lua:3: fails"), "");
    EXPECT_EQ(sink.TakeRepeatLine(), "[exception] \u2026 repeated 1 time\n");
    EXPECT_EQ(sink.TakeRepeatLine(), "");  // told once
    // After the count was told, the same error again is a repeat still.
    EXPECT_EQ(Print(sink, LogType::Exception, "Game.lua:3: fails"), "");
    // Errors that alternate are each printed.
    EXPECT_NE(Print(sink, LogType::Error, "a"), "");
    EXPECT_NE(Print(sink, LogType::Error, "b"), "");
    EXPECT_NE(Print(sink, LogType::Error, "a"), "");
    // Plain messages are never counted.
    EXPECT_EQ(Print(sink, LogType::Log, "same"), "[info] same\n");
    EXPECT_EQ(Print(sink, LogType::Log, "same"), "[info] same\n");
}
