/*
 * Provides the files tests with input and with a way to check results: zip archives written
 * through libzip, an HTTP server over one folder, script callbacks that log their calls, and a
 * port that refuses connections. The log is a table inside the fixture's VM, so it starts empty
 * for each test. The server and its folder last for the whole program instead, so a file served by
 * one test stays there until it is overwritten. The VM must outlive whatever holds its functions,
 * which sets the order of teardown.
 */
#include "FilesFixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <stdexcept>

#include "engine/GameObject.h"
#include "lua/LuaTypes.h"

namespace QuillTest {

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    // ZIP_TRUNCATE empties an archive already at this path, so entries of an earlier one cannot
    // mix in.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create the archive " + path);
    for (const auto& [name, content] : entries) {
        zip_int64_t index;
        if (!name.empty() && name.back() == '/') {
            index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The final 0 leaves the buffer with the caller: libzip keeps the pointer and reads
            // the bytes in zip_close, so entries must stay unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
            index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
            // A successful zip_file_add takes over the source; after a failed one it still has to
            // be freed here.
            if (index < 0 && source) zip_source_free(source);
            if (index >= 0) zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        if (index < 0) {
            // Copied first, because the message belongs to the archive that zip_discard frees.
            std::string why = zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name + " to " + path + ": " + why);
        }
    }
    // The file is written only at this point. A failed close leaves the archive open, so it has to
    // be discarded.
    if (zip_close(archive) != 0) {
        std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
}

// ---- call recorder ----

CallRecorder::CallRecorder(QuillLua::LuaVM& vm) : vm_(vm) {
    // select("#", ...) counts nil arguments too, so they are logged as "nil" instead of cutting
    // the list short. The table is a global of the VM, so a second recorder on the same VM would
    // empty the first one's log.
    vm_.DoString(R"lua(
        recordedCalls = {}
        local function record(name, ...)
            local parts = {}
            for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
            recordedCalls[#recordedCalls + 1] = name .. "(" .. table.concat(parts, ", ") .. ")"
        end
        function makeRecorder(name) return function(...) record(name, ...) end end
        function makeRaiser(name) return function(...) record(name, ...) error(name .. " failed") end end
    )lua", "CallRecorder");
}

// Calls the global factory with the name as its one argument. The result is popped once f refers
// to it, leaving the Lua stack as it was.
QuillLua::LuaFunction CallRecorder::Make(const std::string& factory, const std::string& name) {
    lua_State* L = vm_.L();
    lua_getglobal(L, factory.c_str());
    lua_pushlstring(L, name.data(), name.size());
    vm_.ProtectedCall(1, 1);
    QuillLua::LuaFunction f(L, -1);
    lua_pop(L, 1);
    return f;
}

QuillLua::LuaFunction CallRecorder::Recorder(const std::string& name) { return Make("makeRecorder", name); }
QuillLua::LuaFunction CallRecorder::Raiser(const std::string& name) { return Make("makeRaiser", name); }

QuillLua::LuaValue CallRecorder::Text(const std::string& text) {
    lua_State* L = vm_.L();
    lua_pushlstring(L, text.data(), text.size());
    QuillLua::LuaValue v(L, -1);
    lua_pop(L, 1);
    return v;
}

std::string CallRecorder::Calls() {
    lua_State* L = vm_.L();
    lua_getglobal(L, "table");
    lua_getfield(L, -1, "concat");
    lua_getglobal(L, "recordedCalls");
    lua_pushstring(L, " ");
    vm_.ProtectedCall(2, 1);
    // Copied before the pop, after which Lua may collect the string. Two values are then left on
    // the stack, the table library and this result.
    std::string out = lua_tostring(L, -1);
    lua_pop(L, 2);
    return out;
}

size_t CallRecorder::Count() {
    lua_State* L = vm_.L();
    lua_getglobal(L, "recordedCalls");
    size_t n = lua_objlen(L, -1);
    lua_pop(L, 1);
    return n;
}

// Recorders made earlier keep working, as they look up the global recordedCalls at each call and
// so find the new table.
void CallRecorder::Clear() { vm_.DoString("recordedCalls = {}"); }

// ---- fixture ----

namespace {
TempDir& ServedDir() {
    static TempDir served;
    return served;
}
}  // namespace

HttpTestServer& FilesServer() {
    // ServedDir() completes its static first, so at program end the server is destroyed before the
    // folder it serves.
    static HttpTestServer server(ServedDir().str());
    return server;
}

std::string ServedPath(const std::string& name) { return ServedDir() / name; }

std::string Serve(const std::string& name, const std::string& content) {
    WriteFile(ServedPath(name), content);
    return FilesServer().Url("/" + name);
}

void FilesFixture::SetUp() {
    EngineFixture::SetUp();
    FilesServer();
    vm = std::make_unique<QuillLua::LuaVM>();
    calls = std::make_unique<CallRecorder>(*vm);
    runner = VellumEngine::GameObject::Create("Runner")->AddComponent<TestRunner>();
}

void FilesFixture::TearDown() {
    EngineFixture::TearDown();  // ends the routines (and their loaders) first
    // The recorder holds a reference to the VM, so it goes first.
    calls.reset();
    vm.reset();
}

bool FilesFixture::WaitForCalls(size_t count) {
    // Extra calls satisfy the wait as well, so a test that needs an exact number has to compare
    // the calls afterwards.
    return FramesUntil([&] { return calls->Count() >= count; }, 300);
}

// ---- refusing port ----

RefusingPort::RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    // The zeroed address asks for port 0, which lets the system choose a free port; getsockname
    // then tells which one it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() { close(fd_); }

}  // namespace QuillTest
