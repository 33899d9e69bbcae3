#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Console.h"
#include "engine/Object.h"
#include "lua/LuaLooper.h"
#include "lua/LuaTypes.h"
#include "lua/LuaVM.h"
#include "script/LuaLoader.h"

namespace Quillbase {

// The script host: owns the Lua VM, its loader and the frame pump. The installer adds it
// to the boot scene object and calls InitStart; native code calls global script functions
// through it.
class LuaManager : public VellumEngine::Behaviour {
public:
    // The message to the behaviours of the host's object that switches the frame-rate label
    // (argument "true" or "false").
    static constexpr const char* kShowFPSMessage = "showFPS";

    // The last host created; null once it has been destroyed.
    static VellumEngine::Handle<LuaManager> instance;

    void Awake() override;
    void Update() override;
    void OnDestroy() override { Close(); }

    void InitStart();
    void LuaDoString(const std::string& chunk);
    void DoFile(const std::string& filename);
    void LuaGC();
    void showFPS(bool isShow);
    void Close();

    // Calls the global function with the arguments; nothing (and a console line) when it is
    // missing. Script errors are raised to the caller as QuillLua::LuaError.
    template <class... Args>
    std::optional<std::vector<QuillLua::LuaValue>> CallFunction(const char* funcName, const Args&... args);
    template <class... Args>
    std::optional<std::vector<QuillLua::LuaValue>> CallFunction(const std::string& funcName, const Args&... args) {
        return CallFunction(funcName.c_str(), args...);
    }
    // The script form: arguments from a list.
    std::optional<std::vector<QuillLua::LuaValue>> CallFunctionWithList(const std::string& funcName,
                                                                         const std::vector<QuillLua::LuaValue>& args);

    // On the desktop the data folder is the shipped content itself: its entry scripts are
    // the only copy, so a failure deletes nothing and nothing installs them again.
    static bool EntryScriptsAreOnlyCopy();

    QuillLua::LuaVM* lua() const { return lua_.get(); }
    LuaLoader* loader() const { return loader_.get(); }
    QuillLua::LuaLooper* loop() const { return loop_.get(); }

private:
    void InitLuaPath();
    void StartMain();
    void StartLooper();
    void deletFiles();
    void OpenNativeLibraries();
    // Parts of CallFunction: the console line of a missing global, and the results above
    // base (taken off the stack).
    void ReportMissing(const char* funcName);
    std::vector<QuillLua::LuaValue> TakeResults(int base);

    std::unique_ptr<LuaLoader> loader_;
    std::unique_ptr<QuillLua::LuaVM> lua_;
    VellumEngine::Handle<QuillLua::LuaLooper> loop_;
    bool restarting_ = false;  // a changed entry script has asked for the restart cycle
};

template <class... Args>
std::optional<std::vector<QuillLua::LuaValue>> LuaManager::CallFunction(const char* funcName, const Args&... args) {
    if (!lua_) return std::nullopt;
    lua_State* L = lua_->L();
    int base = lua_gettop(L);
    int handler = QuillLua::BeginProtectedCall(L, lua_->core()->tracebackRef);
    lua_getglobal(L, funcName);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, base);
        ReportMissing(funcName);
        return std::nullopt;
    }
    QuillLua::FinishProtectedCall(L, handler, QuillLua::PushAll(L, args...), LUA_MULTRET);
    if (lua_gettop(L) == base) return std::vector<QuillLua::LuaValue>{};  // no results: the common case, kept cheap
    return TakeResults(base);
}

}  // namespace Quillbase
