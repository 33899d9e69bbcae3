#include "NetScriptFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "boot/HostLuaDelegate.h"
#include "lua/LuaBinder.h"
#include "lua/LuaError.h"
#include "script/ApiRegistry.h"

namespace QuillTest {

void NetScriptFixture::SetUp() {
    EngineFixture::SetUp();
    GameLib::hostLua::HostLuaDelegate::initstance() = std::make_shared<GameLib::hostLua::HostLuaDelegate>();
    // The handler captures the fixture, so TearDown has to remove it before the fixture is
    // destroyed. Adding it before the state is created also records what the API registration
    // prints.
    consoleHandler_ = VellumEngine::Console::AddThreadedHandler([this](const std::string& text, const std::string&, VellumEngine::LogType) {
        std::lock_guard lock(consoleMutex_);
        console_.push_back(text);
    });
    vm = std::make_unique<QuillLua::LuaVM>();
    Quillbase::ApiRegistry::Register(*vm);
}

void NetScriptFixture::TearDown() {
    vm.reset();  // releases the scripts' sockets: their threads end here
    VellumEngine::Console::RemoveHandler(consoleHandler_);
    GameLib::hostLua::HostLuaDelegate::initstance() = std::make_shared<GameLib::hostLua::HostLuaDelegate>();
    EngineFixture::TearDown();
}

// An empty result means success. Exceptions other than LuaError pass through to the test.
std::string NetScriptFixture::Run(const std::string& chunk) {
    try {
        vm->DoString(chunk);
        return "";
    } catch (const QuillLua::LuaError& e) {
        return e.what();
    }
}

// tostring makes nil and booleans comparable as text, so false comes back as "false". An error
// returns as marked text, which shows up in the failed comparison.
std::string NetScriptFixture::Eval(const std::string& expression) {
    std::string error = Run("__eval = tostring(" + expression + ")");
    if (!error.empty()) return "<error: " + error + ">";
    lua_getglobal(vm->L(), "__eval");
    std::string v = lua_tostring(vm->L(), -1);
    lua_pop(vm->L(), 1);
    return v;
}

double NetScriptFixture::Number(const std::string& expression) {
    // The huge negative value makes a check such as "at least 2" fail when the expression raises
    // an error.
    if (!Run("__eval = " + expression).empty()) return -1e300;
    lua_getglobal(vm->L(), "__eval");
    double v = lua_tonumber(vm->L(), -1);
    lua_pop(vm->L(), 1);
    return v;
}

// Each round runs the optional step before the check, so the check sees its effect. The final
// check after the deadline catches a condition met during the last sleep.
bool NetScriptFixture::Until(const std::function<bool()>& done, const std::function<void()>& step, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (step) step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

std::vector<std::string> NetScriptFixture::ConsoleLines() {
    // Returning a copy lets callers such as ConsoleHas search the lines without holding the lock.
    std::lock_guard lock(consoleMutex_);
    return console_;
}

bool NetScriptFixture::ConsoleHas(const std::string& part) {
    for (const auto& line : ConsoleLines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

void NetScriptFixture::ClearConsole() {
    std::lock_guard lock(consoleMutex_);
    console_.clear();
}

// Linux lists one entry per thread here, the calling thread included.
int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

int SettledThreadCount() {
    int last = ThreadCount();
    for (int still = 0; still < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int now = ThreadCount();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return last;
}

int ThreadCountOnceItIs(int expected) {
    // A joined thread has finished its work, but its entry under /proc may leave a moment
    // later (under an emulator a good while later).
    int n = ThreadCount();
    for (int i = 0; i < 300 && n != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = ThreadCount();
    }
    return n;
}

long UnreadBytesAtClient(int serverPort) {
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const bool established = state == "01";
        // Ports in this table are hexadecimal, so 1F90 means 8080. Matching the remote port
        // selects the client's end of the connection, as the server's end has that port as its
        // local one.
        if (!established || std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16) != serverPort) continue;
        // The receive queue follows the colon, also in hexadecimal: 00000000:0000000A gives 10
        // unread bytes.
        return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);  // tx_queue:rx_queue
    }
    return -1;
}

}  // namespace QuillTest
