#pragma once

// The player's process signals as frame-loop events: interrupt and terminate quit at the end
// of the frame (exit code 128 + signal), and a second one ends the process at once with the
// log file closed; on POSIX systems SIGUSR1 and SIGUSR2 pause and resume the application.
// PlayerSignals_posix.cpp and PlayerSignals_win32.cpp.
class PlayerSignals {
public:
    static void Install();
    // Turns a signal received since the last call into its event (main thread, per frame).
    static void Poll();
};
