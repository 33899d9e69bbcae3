// The time-outs of the HTTP calls that block the frame loop, from the environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "engine/url/HttpCommon.h"

using VellumEngine::HttpCommon;

TEST(HttpTimeoutsTest, BlockingCallsReadTheirTimeoutsFromTheEnvironment) {
    struct Case {
        const char* connect;  // null: unset
        const char* stall;
        long connectMs, stallSeconds;
    };
    const Case cases[] = {
        {nullptr, nullptr, 10000, 20},  // the defaults
        {"3", "7", 3000, 7},
        {"0.25", "2.5", 250, 3},        // stalls count in whole seconds, rounded up
        {"", "", 10000, 20},
        {"soon", "-4", 10000, 20},      // not a positive number of seconds: the default
        {"0", "1e9", 10000, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.connect ? c.connect : "(unset)") + " / " + (c.stall ? c.stall : "(unset)"));
        if (c.connect) setenv("QUILLBASE_HTTP_CONNECT_TIMEOUT_S", c.connect, 1);
        else unsetenv("QUILLBASE_HTTP_CONNECT_TIMEOUT_S");
        if (c.stall) setenv("QUILLBASE_HTTP_STALL_TIMEOUT_S", c.stall, 1);
        else unsetenv("QUILLBASE_HTTP_STALL_TIMEOUT_S");
        HttpCommon::Timeouts t = HttpCommon::BlockingTimeouts();
        EXPECT_EQ(t.connectMs, c.connectMs);
        EXPECT_EQ(t.stallSeconds, c.stallSeconds);
    }
    unsetenv("QUILLBASE_HTTP_CONNECT_TIMEOUT_S");
    unsetenv("QUILLBASE_HTTP_STALL_TIMEOUT_S");
    // The asynchronous loads keep theirs, whatever the environment says.
    setenv("QUILLBASE_HTTP_STALL_TIMEOUT_S", "1", 1);
    EXPECT_EQ(HttpCommon::AsyncTimeouts().connectMs, 15000);
    EXPECT_EQ(HttpCommon::AsyncTimeouts().stallSeconds, 60);
    unsetenv("QUILLBASE_HTTP_STALL_TIMEOUT_S");
}
