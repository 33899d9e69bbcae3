#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Behaviour.h"
#include "lua/LuaFunction.h"
#include "lua/LuaVM.h"
#include "lua/LuaValue.h"
#include "support/EngineFixture.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"

namespace QuillTest {

// Writes a zip archive with libzip: entries in the given order, a name ending in "/" is a
// folder entry. Entries are stored, not compressed, so that their bytes can be found in the
// archive (and damaged on purpose).
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);

// Script callbacks that record their calls in the VM as "name(arg, arg, ...)" (tostring of
// each argument): what a test compares is the sequence of calls as one text.
class CallRecorder {
public:
    explicit CallRecorder(QuillLua::LuaVM& vm);
    QuillLua::LuaFunction Recorder(const std::string& name);
    // Records its call, then raises "NAME failed".
    QuillLua::LuaFunction Raiser(const std::string& name);
    // A script value: the text itself.
    QuillLua::LuaValue Text(const std::string& text);
    // The calls so far, separated by single spaces.
    std::string Calls();
    size_t Count();
    void Clear();

private:
    QuillLua::LuaFunction Make(const std::string& factory, const std::string& name);
    QuillLua::LuaVM& vm_;
};

// The local HTTP server of the files tests, one per test program, serving a folder of its
// own; Serve writes a file there and returns its URL.
HttpTestServer& FilesServer();
std::string Serve(const std::string& name, const std::string& content);
std::string ServedPath(const std::string& name);

// A fresh engine on the virtual clock, a VM with a call recorder, a runner behaviour on a
// scene object "Runner", a temporary folder, and the files tests' HTTP server.
class FilesFixture : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    static HttpTestServer& Server() { return FilesServer(); }
    // Runs frames until the recorder holds count calls (at most 300 frames).
    bool WaitForCalls(size_t count);

    std::string Path(const std::string& relative) const { return dir / relative; }

    TempDir dir;
    std::unique_ptr<QuillLua::LuaVM> vm;
    std::unique_ptr<CallRecorder> calls;
    VellumEngine::Behaviour* runner = nullptr;
};

// A behaviour that hosts routines, and runs onUpdate once in its next frame update.
class TestRunner : public VellumEngine::Behaviour {
public:
    std::function<void()> onUpdate;
    void Update() override {
        if (onUpdate) std::exchange(onUpdate, nullptr)();
    }
};

// A 127.0.0.1 port that is bound but not listening: connecting to it is refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

}  // namespace QuillTest
