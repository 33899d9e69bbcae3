#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/Object.h"
#include "lua/ApiCatalog.h"
#include "lua/DeferredClasses.h"

extern "C" {
#include <luajit-2.1/lua.h>
}

namespace VellumEngine {
class Behaviour;
}

namespace QuillLua {

struct ClassInfo;

// What references share with their VM: the state while it is open.
class LuaVM;
class ModuleReloader;
struct VMCore {
    lua_State* L = nullptr;
    LuaVM* vm = nullptr;
    bool closing = false;  // set while lua_close runs the collectors
    int tracebackRef = -2;
    size_t memoryInUse = 0, memoryLimit = 0;
    bool memoryReserveOpen = false;  // a refusal happened; closes when use is well under the limit again
    // LuaJIT's own allocator, which the counting one hands every request to.
    lua_Alloc innerAlloc = nullptr;
    void* innerUd = nullptr;
};

// The one protected call of the binding layer, used by everything native that calls into a
// script (global functions, callbacks, chunks), in two steps:
//   int handler = BeginProtectedCall(L, core.tracebackRef);  // the VM's traceback handler
//   ... push the function and its nargs arguments ...
//   FinishProtectedCall(L, handler, nargs, nresults);
// The call leaves nresults results (LUA_MULTRET: all) where the handler was; on an error
// the stack goes back to below the handler and LuaError carries the message with the
// script stack. Nothing of the caller is read once the call runs, so a callback may
// release the reference it was called by.
inline int BeginProtectedCall(lua_State* L, int tracebackRef) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, tracebackRef);
    return lua_gettop(L);
}
// The failure path of FinishProtectedCall: pops down to below the handler and throws.
[[noreturn]] void RaiseProtectedCallError(lua_State* L, int handler, int status);
inline void FinishProtectedCall(lua_State* L, int handler, int nargs, int nresults) {
    if (int status = lua_pcall(L, nargs, nresults, handler); status != 0) RaiseProtectedCallError(L, handler, status);
    if (nresults == 0 || lua_gettop(L) == handler) lua_settop(L, handler - 1);  // no results: the common case
    else lua_remove(L, handler);
}
// The same for a function already pushed below its arguments.
void ProtectedCall(lua_State* L, int tracebackRef, int nargs, int nresults);

// A protected call made from outside every script (by the frame: "gameTick", a frame
// event, a routine) whose failure comes back to native code is an uncaught script error,
// and it ends a strict run (engine/StrictRun). Native code that reports such a failure
// itself, with its own words (the callback helper, lua/ScriptCallback.h), holds one of
// these around the call, so that the run ends with that report.
class ReportedCallScope {
public:
    ReportedCallScope() noexcept;
    ~ReportedCallScope();
    ReportedCallScope(const ReportedCallScope&) = delete;
    ReportedCallScope& operator=(const ReportedCallScope&) = delete;
    static bool active() noexcept;
};

// One Lua virtual machine: the state, its standard libraries and the binding layer's own
// support (Bytes, int64, class machinery). Touched only on the main thread.
class LuaVM {
public:
    // memoryLimit in bytes; 0 takes QUILLBASE_LUA_MEMORY_MB from the environment, else 1 GiB.
    explicit LuaVM(size_t memoryLimit = 0);
    ~LuaVM();
    LuaVM(const LuaVM&) = delete;
    LuaVM& operator=(const LuaVM&) = delete;

    lua_State* L() const { return core_ ? core_->L : nullptr; }
    bool closed() const { return !core_; }
    const std::shared_ptr<VMCore>& core() const { return core_; }
    static LuaVM* From(lua_State* L);

    // Runs the base script (through the file loader, else the built-in copy) and caches
    // what native code needs from it.
    void Start();
    bool started() const { return started_; }

    // Run a chunk; script errors come back as LuaError with the script stack.
    void DoString(const std::string& chunk, const std::string& chunkName = "QuillLua.DoString");
    void DoFile(const std::string& name);
    void Collect();
    void Close();

    // Pops the error of a failed protected call and returns its text.
    static std::string PopErrorText(lua_State* L, int status);

    // Pushes the traceback handler of this VM's protected calls.
    void PushTraceback(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, core_->tracebackRef); }
    // QuillLua::ProtectedCall in this VM.
    void ProtectedCall(int nargs, int nresults);

    // Engine classes registered in this VM (or waiting for their first use), for finding
    // the script class of an object.
    void AddEngineClass(const ClassInfo* info) {
        for (const ClassInfo* known : engineClasses_)
            if (known == info) return;
        engineClasses_.push_back(info);
        classOfType_.clear();
    }
    const ClassInfo* ScriptClassOf(const void* object, const std::type_info& dynamicType);

    // The behaviour that runs the script-side waiting routines.
    void SetRoutineRunner(VellumEngine::Behaviour* runner);
    VellumEngine::Behaviour* routineRunner() const;

    // What registration put where, for the API reference.
    ApiCatalog& catalog() { return catalog_; }
    // Classes registered on their first use.
    DeferredClasses& deferred() { return deferred_; }

    // Live reload of required modules, made by Start when the player watches (--watch);
    // null otherwise.
    ModuleReloader* moduleReloader() const { return reloader_.get(); }

    // Keeps native data (bound callables) alive as long as the VM.
    void Keep(std::shared_ptr<void> data) { kept_.push_back(std::move(data)); }

private:
    void Run(const char* chunk, size_t size, const std::string& chunkName);

    std::vector<std::shared_ptr<void>> kept_;
    std::unique_ptr<ModuleReloader> reloader_;
    ApiCatalog catalog_;
    DeferredClasses deferred_;
    VellumEngine::Handle<VellumEngine::Behaviour> runner_;
    std::shared_ptr<VMCore> core_;
    bool started_ = false;
    std::vector<const ClassInfo*> engineClasses_;
    std::unordered_map<std::type_index, const ClassInfo*> classOfType_;
};

}  // namespace QuillLua
