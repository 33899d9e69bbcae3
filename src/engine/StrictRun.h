#pragma once
#include <string>

namespace VellumEngine {

// The player's --strict mode, for CI: a failure that a game otherwise lives with (the main
// script failing, a stopped content installation, an uncaught error in a hub callback)
// ends the run with exit code 1, and the player prints the error as its last console line.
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
};

}  // namespace VellumEngine
