// The standard library module seen by the scripts: garbage collection and file access,
// plus the binding layer's small utilities in the global module.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "lua/LuaBinder.h"
#include "lua/LuaVM.h"

namespace Quillbase {
namespace {
// Empty tag types: the binder needs a distinct C++ type for each script class, and these classes
// have only static functions, so no object is ever needed.
struct GC {};
struct File {};
struct Directory {};
struct QuillDebug {};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that exists but cannot be opened gives the same message as a missing one. The
    // exception goes to the caller.
    if (!in) throw std::runtime_error("Could not find file '" + path + "'.");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& text) {
    // An existing file is replaced, not appended to. A missing parent folder is not created, so
    // the open fails and the next line throws. Binary mode keeps line ends as the script wrote
    // them.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text)) throw std::runtime_error("Could not write file '" + path + "'.");
}
}  // namespace

void RegisterBindingUtilities(QuillLua::LuaBinder& b) {
    // Memory figures of the VM, for profiling scripts.
    b.Class<QuillDebug>("QuillDebug")
        .StaticMethod("MemoryInUse", [] {
            lua_State* L = QuillLua::CallingState::Current();
            // With no script call in progress there is no state to find the VM from, and the
            // figure is 0.
            QuillLua::LuaVM* vm = L ? QuillLua::LuaVM::From(L) : nullptr;
            return vm ? double(vm->core()->memoryInUse) : 0.0;
        })
        .End();
}

void RegisterSystemClasses(QuillLua::LuaBinder& b) {
    namespace fs = std::filesystem;
    b.Class<GC>("GC").StaticMethod("Collect", [] {
        // Runs a full collection cycle in the state of the calling script; without a current state
        // it does nothing.
        if (lua_State* L = QuillLua::CallingState::Current()) lua_gc(L, LUA_GCCOLLECT, 0);
    }).End();
    b.BeginModule("IO");
    b.Class<File>("File")
        .StaticMethod("Exists", [](std::string p) {
            // The error_code form does not throw for a path that cannot be examined: the answer is
            // simply false.
            std::error_code ec;
            return fs::is_regular_file(p, ec);
        })
        .StaticMethod("ReadAllText", [](std::string p) { return ReadAll(p); })
        .StaticMethod("ReadAllBytes", [](std::string p) {
            std::string s = ReadAll(p);
            return VellumEngine::MakeBytes(VellumEngine::Bytes(s.begin(), s.end()));
        })
        .StaticMethod("WriteAllText", [](std::string p, std::string text) { WriteAll(p, text); })
        .StaticMethod("Delete", [](std::string p) {
            // The error code is dropped on purpose of the call form: deleting a file that is
            // missing or locked raises nothing in the script.
            std::error_code ec;
            fs::remove(p, ec);
        })
        .End();
    b.Class<Directory>("Directory")
        .StaticMethod("Exists", [](std::string p) {
            std::error_code ec;
            return fs::is_directory(p, ec);
        })
        .StaticMethod("CreateDirectory", [](std::string p) { fs::create_directories(p); })
        .StaticMethod("Delete", QuillLua::Defaults(1), [](std::string p, std::optional<bool> recursive) {
            // Without the flag only an empty directory can go, as fs::remove throws on one that
            // has entries. Neither call takes an error_code, so failures are raised here, unlike
            // in File.Delete; a path that does not exist is not a failure.
            if (recursive.value_or(false)) fs::remove_all(p);
            else fs::remove(p);
        })
        .End();
    b.EndModule();
}

}  // namespace Quillbase
