#pragma once
#include <string>

namespace VellumEngine {

// The player's --strict mode, for CI: a failure that a game otherwise lives with (the main
// script failing, a stopped content installation, any uncaught script error: in a
// callback, a frame event, a routine, "gameTick") ends the run with exit code 1 at the end
// of the frame, and the player prints the error as its last console line.
class StrictRun {
public:
    static constexpr int kExitCode = 1;

    static void Enable(bool on);
    static bool enabled();
    // In strict mode: keeps the first error and asks the application to quit with
    // kExitCode, then returns true. Otherwise does nothing and returns false.
    static bool Fail(const std::string& error);
    // The error that ended the run; empty when none did.
    static const std::string& failure();
    // The failure as one line, its traceback lines joined by " | ", so that the last line
    // of a CI log holds the whole error.
    static std::string failureLine();
};

}  // namespace VellumEngine
