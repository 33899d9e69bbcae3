#include "engine/ConsoleSink.h"

namespace VellumEngine {

void ConsoleSink::AppendTagged(std::string& out, LogType type, std::string_view text) {
    const char* tag = LogTypeTag(type);
    size_t start = 0;
    do {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out.append(tag).append(text.substr(start, end - start)).push_back('\n');
        start = end + 1;
    } while (start < text.size());
}

std::string ConsoleSink::TakeRepeatLine() {
    std::string line;
    if (repeats_ > 0) {
        AppendTagged(line, lastType_, "\u2026 repeated " + std::to_string(repeats_) + (repeats_ == 1 ? " time" : " times"));
        repeats_ = 0;
    }
    return line;
}

std::string ConsoleSink::Format(LogType type, std::string_view message, bool& repeat) {
    repeat = false;
    std::string out;
    if (CollapsesRepeats(type)) {
        if (haveLast_ && type == lastType_ && message == lastError_) {
            ++repeats_;
            repeat = true;
            return out;
        }
        out = TakeRepeatLine();
        lastType_ = type;
        lastError_.assign(message);
        haveLast_ = true;
    }
    AppendTagged(out, type, message);
    return out;
}

}  // namespace VellumEngine
