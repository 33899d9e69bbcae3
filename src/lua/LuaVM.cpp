#include "lua/LuaVM.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/Debug.h"
#include "engine/Object.h"
#include "engine/StrictRun.h"
#include "lua/BaseScript.h"
#include "lua/ClassInfo.h"
#include "lua/GuardedCall.h"
#include "lua/LuaError.h"
#include "lua/LuaFileLoader.h"
#include "lua/LuaObjects.h"
#include "lua/ModuleReloader.h"
#include "lua/ScriptCallback.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lualib.h>
}

namespace QuillLua {
namespace {
constexpr size_t kDefaultMemoryLimit = size_t(1) << 30;

// Counts what the VM holds so that a runaway script gets "not enough memory" instead of
// taking the machine down. The memory itself comes from LuaJIT's allocator, which serves
// the VM's many small objects faster than the C library's. After a refusal a small reserve
// past the limit stays open until the collector brings the use a reserve's size under the
// limit: the script that caught the error can report it before its garbage is collected,
// whatever margin the refusal left.
constexpr size_t kMemoryReserve = size_t(1) << 20;

void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* core = static_cast<VMCore*>(ud);
    size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        core->innerAlloc(core->innerUd, ptr, osize, 0);
        core->memoryInUse -= std::min(old, core->memoryInUse);
        if (core->memoryInUse + kMemoryReserve <= core->memoryLimit) core->memoryReserveOpen = false;
        return nullptr;
    }
    size_t ceiling = core->memoryLimit + (core->memoryReserveOpen ? kMemoryReserve : 0);
    if (nsize > old && core->memoryInUse - std::min(old, core->memoryInUse) + nsize > ceiling) {
        core->memoryReserveOpen = true;
        return nullptr;
    }
    void* p = core->innerAlloc(core->innerUd, ptr, osize, nsize);
    if (!p) return nullptr;
    core->memoryInUse = core->memoryInUse - std::min(old, core->memoryInUse) + nsize;
    if (core->memoryInUse + kMemoryReserve <= core->memoryLimit) core->memoryReserveOpen = false;
    return p;
}

// An error outside every protected call: the VM cannot go on, and throwing from here is
// not allowed. Say what happened and stop, with a core dump to look at.
int Panic(lua_State* L) {
    const char* m = lua_tostring(L, -1);
    VellumEngine::Console::Write(VellumEngine::LogType::Exception, std::string("unprotected error in the Lua VM: ") + (m ? m : "?"));
    std::abort();
}

// Takes the entries relative to the working directory ("./?.lua", "./?/init.lua", "./?.so"
// and their Windows forms) out of package[field]: scripts lying in whatever folder the
// player was started from must not stand in for the game's own.
void DropWorkingDirectoryEntries(lua_State* L, const char* field) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, field);
    std::string kept;
    if (const char* value = lua_tostring(L, -1)) {
        std::string all = value;
        for (size_t start = 0; start <= all.size();) {
            size_t end = std::min(all.find(';', start), all.size());
            std::string entry = all.substr(start, end - start);
            if (!entry.starts_with("./") && !entry.starts_with(".\\")) kept += (kept.empty() ? "" : ";") + entry;
            start = end + 1;
        }
    }
    lua_pop(L, 1);
    lua_pushlstring(L, kept.data(), kept.size());
    lua_setfield(L, -2, field);
    lua_pop(L, 1);
}

size_t LimitFromEnvironment() {
    if (const char* mb = std::getenv("QUILLBASE_LUA_MEMORY_MB")) {
        long v = std::atol(mb);
        if (v > 0) return size_t(v) << 20;
    }
    return kDefaultMemoryLimit;
}

// print goes to the engine console, as one info message. The pieces are joined on the
// Lua stack, so that an error raised by a __tostring leaves no C++ object behind.
int Print(lua_State* L) {
    int n = lua_gettop(L);
    if (!lua_checkstack(L, 2 * n + 2)) throw LuaError("too many arguments to print");
    lua_getglobal(L, "tostring");
    int tostring = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) lua_pushliteral(L, "\t");
        lua_pushvalue(L, tostring);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1)) {
            lua_pop(L, 1);
            lua_pushliteral(L, "");
        }
    }
    if (n == 0) lua_pushliteral(L, "");
    else lua_concat(L, 2 * n - 1);
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    VellumEngine::Console::Write(VellumEngine::LogType::Log, std::string_view(text, len));
    return 0;
}

// Error handler of protected calls: the message with the script stack. It must not fail
// itself, not even when the error is a stack overflow.
int Traceback(lua_State* L) {
    if (!lua_checkstack(L, 4)) return 1;
    const char* msg = lua_tostring(L, 1);
    if (!msg) {
        if (!lua_isnoneornil(L, 1) && luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) return 1;
        msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// QuillLua.ReportError(prefix, text): the base script's frame events and coroutine helpers
// catch their handlers' failures (one failing handler must not stop the others) and hand
// them, traceback included, to the one report of failing script callbacks.
int ReportError(lua_State* L) {
    size_t prefixLength = 0, textLength = 0;
    const char* prefix = luaL_optlstring(L, 1, "", &prefixLength);
    const char* text = luaL_checklstring(L, 2, &textLength);
    ReportCallbackFailure(VellumEngine::LogType::Error, std::string_view(prefix, prefixLength),
                          std::string_view(text, textLength));
    return 0;
}

thread_local int reportedCalls = 0;

std::string PopError(lua_State* L) {
    size_t n = 0;
    const char* m = lua_tolstring(L, -1, &n);
    std::string text = m ? std::string(m, n) : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    lua_pop(L, 1);
    return text;
}
}  // namespace

LuaVM::LuaVM(size_t memoryLimit) : core_(std::make_shared<VMCore>()) {
    core_->vm = this;
    core_->memoryLimit = memoryLimit ? memoryLimit : LimitFromEnvironment();
    lua_State* L = luaL_newstate();
    if (!L) throw LuaError("cannot create a Lua VM");
    core_->innerAlloc = lua_getallocf(L, &core_->innerUd);
    core_->memoryInUse = size_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + size_t(lua_gc(L, LUA_GCCOUNTB, 0));
    lua_setallocf(L, Allocate, core_.get());
    core_->L = L;
    lua_atpanic(L, Panic);
    luaL_openlibs(L);
    DropWorkingDirectoryEntries(L, "path");
    DropWorkingDirectoryEntries(L, "cpath");
    lua_register(L, "print", Guarded<Print>);
    OpenObjectSupport(L);
    lua_pushcfunction(L, Guarded<Traceback>);
    core_->tracebackRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // The binding layer's own module; the script host lists its functions in the
    // reference (LuaRoutines::Register).
    lua_newtable(L);
    lua_pushcfunction(L, Guarded<ReportError>);
    lua_setfield(L, -2, "ReportError");
    lua_setglobal(L, "QuillLua");
}

LuaVM::~LuaVM() { Close(); }

LuaVM* LuaVM::From(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return ud ? static_cast<VMCore*>(ud)->vm : nullptr;
}

std::string LuaVM::PopErrorText(lua_State* L, int status) {
    std::string text = PopError(L);
    // The VM cannot run an error handler once its stack is exhausted.
    if (status == LUA_ERRERR) text = "stack overflow (" + text + ")";
    return text;
}


ReportedCallScope::ReportedCallScope() noexcept { ++reportedCalls; }
ReportedCallScope::~ReportedCallScope() { --reportedCalls; }
bool ReportedCallScope::active() noexcept { return reportedCalls > 0; }

void RaiseProtectedCallError(lua_State* L, int handler, int status) {
    std::string message = LuaVM::PopErrorText(L, status);
    lua_settop(L, handler - 1);
    // Inside a script the error goes on into it, where a pcall may still catch it.
    if (!CallingState::Current() && !ReportedCallScope::active()) VellumEngine::StrictRun::Fail(message);
    throw LuaError(message);
}

void ProtectedCall(lua_State* L, int tracebackRef, int nargs, int nresults) {
    int handler = lua_gettop(L) - nargs;  // where the function is now
    lua_rawgeti(L, LUA_REGISTRYINDEX, tracebackRef);
    lua_insert(L, handler);
    FinishProtectedCall(L, handler, nargs, nresults);
}

void LuaVM::ProtectedCall(int nargs, int nresults) { QuillLua::ProtectedCall(L(), core_->tracebackRef, nargs, nresults); }

void LuaVM::Run(const char* chunk, size_t size, const std::string& chunkName) {
    lua_State* L = this->L();
    if (!L) throw LuaError("the Lua VM is closed");
    int top = lua_gettop(L);
    if (luaL_loadbuffer(L, chunk, size, chunkName.c_str()) != 0) throw LuaError(PopError(L));
    try {
        ProtectedCall(0, 0);
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
    lua_settop(L, top);
}

void LuaVM::DoString(const std::string& chunk, const std::string& chunkName) { Run(chunk.data(), chunk.size(), chunkName); }

void LuaVM::DoFile(const std::string& name) {
    lua_State* L = this->L();
    if (!L) throw LuaError("the Lua VM is closed");
    LuaFileLoader* loader = LuaFileLoader::Instance();
    auto file = loader ? loader->ReadFile(name) : std::nullopt;
    if (!file) throw LuaError("cannot open " + name + ": no such file in the script search paths");
    Run(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size(), file->chunkName);
}

void LuaVM::Start() {
    if (started_ || !L()) return;
    lua_State* L = this->L();
    if (ModuleReloader::watching()) reloader_ = std::make_unique<ModuleReloader>(*this);
    LuaFileLoader* loader = LuaFileLoader::Instance();
    if (loader && loader->FindFile("binding")) {
        DoFile("binding");
    } else {
        VellumEngine::Debug::LogWarning("binding.lua is not on the script search path; using the built-in copy");
        DoString(BuiltInBaseScript(), "@binding.lua");
    }
    CacheMathMetatables(L);
    started_ = true;
}

void LuaVM::Collect() {
    if (L()) lua_gc(L(), LUA_GCCOLLECT, 0);
}

void LuaVM::Close() {
    if (!core_) return;
    reloader_.reset();
    auto core = core_;
    core->closing = true;
    lua_close(core->L);  // runs every collector: script objects release their natives here
    core->L = nullptr;
    core->vm = nullptr;
    core_.reset();
}

void LuaVM::SetRoutineRunner(VellumEngine::Behaviour* runner) { runner_ = VellumEngine::Handle<VellumEngine::Behaviour>(runner); }
VellumEngine::Behaviour* LuaVM::routineRunner() const { return runner_.get(); }

const ClassInfo* LuaVM::ScriptClassOf(const void* object, const std::type_info& dynamicType) {
    auto it = classOfType_.find(dynamicType);
    if (it != classOfType_.end()) return it->second;
    const auto* obj = static_cast<const VellumEngine::Object*>(object);
    // The depth counted along the base chain now: a class registered before its base
    // could not know it then.
    auto depth = [](const ClassInfo* c) {
        int d = 0;
        for (; c->base; c = c->base) ++d;
        return d;
    };
    const ClassInfo* best = nullptr;
    for (const ClassInfo* c : engineClasses_)
        if (c->isInstance && c->isInstance(obj) && (!best || depth(c) > depth(best))) best = c;
    classOfType_[dynamicType] = best;
    return best;
}

}  // namespace QuillLua
