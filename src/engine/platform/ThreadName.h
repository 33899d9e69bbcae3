#pragma once

namespace VellumEngine {

// Names the calling thread for debuggers and system tools (ThreadName_posix.cpp /
// _win32.cpp). Names longer than 15 characters may be cut.
class ThreadName {
public:
    static void SetCurrent(const char* name);
};

}  // namespace VellumEngine
