#pragma once
// Runs a shell command (the player, usually) to its end and keeps what it printed on
// standard output and standard error, in order.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace QuillTest {

struct PlayerRun {
    int exitCode = -1;  // -1 when the command could not start or died by a signal
    std::string output;
};

inline PlayerRun RunCommand(const std::string& command) {
    PlayerRun run;
    FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// How often `what` stands in `text`, without overlaps.
inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace QuillTest
