#pragma once
#include <string>
#include <string_view>

#include "engine/Console.h"

namespace VellumEngine {

// What the default console sink prints for each message: every line of the text with the
// message's severity tag (a traceback's lines too), and an error that comes again and again
// (the same kind and text, as one failing every frame) in full once, then counted until
// another error comes: "… repeated 299 times". Plain messages and warnings are always
// printed and do not break a run of repeats. Not thread-safe: the console locks around it.
class ConsoleSink {
public:
    // The text to print for the message (empty when it is a counted repeat); repeat is set
    // to whether it was one.
    std::string Format(LogType type, std::string_view message, bool& repeat);
    // The count line of the repeats not yet told, or empty; the count starts again.
    std::string TakeRepeatLine();

    static bool CollapsesRepeats(LogType type) {
        return type == LogType::Error || type == LogType::Exception || type == LogType::Assert;
    }
    // Appends every line of text to out, each with the tag in front.
    static void AppendTagged(std::string& out, LogType type, std::string_view text);

private:
    LogType lastType_ = LogType::Log;
    std::string lastError_;
    bool haveLast_ = false;
    long long repeats_ = 0;
};

}  // namespace VellumEngine
