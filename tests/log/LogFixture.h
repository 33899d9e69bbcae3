#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Console.h"
#include "engine/platform/Platform.h"
#include "support/TempDir.h"

namespace QuillTest {

// A desktop player whose packaged content lies in a fresh temporary folder, an engine
// console whose messages are recorded (and not printed), and the log clock set to a
// fixed local time when a test asks for it. Everything is put back afterwards.
class LogFixture : public ::testing::Test {
protected:
    struct Message {
        std::string text;
        std::string stackTrace;
        VellumEngine::LogType type;
    };

    void SetUp() override;
    void TearDown() override;

    // Points the packaged content at root/ShippedContent; logs go to root/RunResource/Log/.
    void UseContentRoot(const std::string& root);
    std::string logDir() const { return contentRoot_ + "/RunResource/Log/"; }
    std::string contentRoot() const { return contentRoot_; }

    // The log clock stops at this local time (milliseconds included) until moved again.
    static void SetLocalTime(int year, int month, int day, int hour, int minute, int second, int millis);

    std::vector<Message> messages() const;
    std::vector<Message> messagesOfType(VellumEngine::LogType type) const;
    void clearMessages();

    // The file's content with every "[yyyy-MM-dd HH:mm:ss:fff]" replaced by "[T]".
    static std::string WithoutTimes(const std::string& content);
    // Names of the files in a folder, sorted.
    static std::vector<std::string> FilesIn(const std::string& dir);

    TempDir temp_;

private:
    static std::chrono::system_clock::time_point FixedNow();

    std::string contentRoot_;
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    VellumEngine::Console::HandlerId recorder_ = 0;
    bool sinkWasEnabled_ = true;
    VellumEngine::RuntimePlatform identity_{};
    std::string persistent_, data_, streaming_;
};

}  // namespace QuillTest
