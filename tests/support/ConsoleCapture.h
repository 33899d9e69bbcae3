#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "engine/Console.h"

namespace QuillTest {

// Records every engine console message while it lives.
class ConsoleCapture {
public:
    struct Message {
        std::string text, stackTrace;
        VellumEngine::LogType type;
    };
    ConsoleCapture();
    ~ConsoleCapture();
    std::vector<Message> messages() const;
    // How many messages contain the text.
    int Count(const std::string& text) const;
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    VellumEngine::Console::HandlerId id_;
};

}  // namespace QuillTest
