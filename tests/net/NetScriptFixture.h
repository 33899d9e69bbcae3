#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Console.h"
#include "lua/LuaVM.h"
#include "support/EngineFixture.h"

namespace QuillTest {

// A script VM with the callback hub and the GameLib.socket and GameLib.encrypt classes,
// a fresh hub instance, and the console's messages collected.
class NetScriptFixture : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a chunk; returns the error text, or "" when it ran.
    std::string Run(const std::string& chunk);
    // The value of a global expression, as text (tostring).
    std::string Eval(const std::string& expression);
    double Number(const std::string& expression);

    // Calls `step` (on this, the main thread) until `done` holds or the time-out passes.
    bool Until(const std::function<bool()>& done, const std::function<void()>& step = {},
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::vector<std::string> ConsoleLines();
    bool ConsoleHas(const std::string& part);
    void ClearConsole();

    std::unique_ptr<QuillLua::LuaVM> vm;

private:
    VellumEngine::Console::HandlerId consoleHandler_ = 0;
    std::mutex consoleMutex_;
    std::vector<std::string> console_;
};

// Bytes that reached the client's end of an established IPv4 connection to serverPort and
// that nobody has read yet, from the kernel's table of TCP sockets; -1 when there is none.
long UnreadBytesAtClient(int serverPort);

// Number of threads of this process (from /proc/self/task).
int ThreadCount();
// A joined thread may stay listed in /proc/self/task for a moment after its join returned
// (longer on a loaded machine), so counts are read until they settle.
// The count once it has held still for a few reads (a baseline).
int SettledThreadCount();
// The thread count once it has reached `expected`, or what it is after three seconds.
int ThreadCountOnceItIs(int expected);

}  // namespace QuillTest
