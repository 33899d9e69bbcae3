/*
 * Collects console messages under a mutex, because the threaded handler may be called from other
 * threads while a test reads; messages() therefore returns a copy.
 */
#include "support/ConsoleCapture.h"

namespace QuillTest {

ConsoleCapture::ConsoleCapture() {
    id_ = VellumEngine::Console::AddThreadedHandler([this](const std::string& m, const std::string& s, VellumEngine::LogType t) {
        std::lock_guard lock(mutex_);
        messages_.push_back({m, s, t});
    });
}

// The handler holds a pointer to this object, so it must not stay registered after it.
ConsoleCapture::~ConsoleCapture() { VellumEngine::Console::RemoveHandler(id_); }

std::vector<ConsoleCapture::Message> ConsoleCapture::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

int ConsoleCapture::Count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& m : messages_) n += m.text.find(text) != std::string::npos;
    return n;
}

void ConsoleCapture::Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

}  // namespace QuillTest
