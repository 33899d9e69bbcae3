#include "script/LuaManager.h"

#include <filesystem>

#include "boot/AppConst.h"
#include "engine/StrictRun.h"
#include "boot/Util.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/platform/Platform.h"
#include "engine/SceneManager.h"
#include "lua/LuaBinder.h"
#include "lua/LuaLooper.h"
#include "lua/LuaRoutines.h"
#include "lua/ModuleReloader.h"
#include "luamods/pbc/PbcLua.h"
#include "luamods/sproto/SprotoLua.h"
#include "pb.h"
#include "script/ApiRegistry.h"
#include "script/EntryScriptWatch.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
// The libraries export C names, so these declarations need C linkage to link.
int luaopen_lpeg(lua_State* L);
int luaopen_bit(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace Quillbase {

using VellumEngine::Console;
using VellumEngine::LogType;
using VellumEngine::Platform;

// Set by Awake and not cleared by Close, so a filled handle does not prove that the VM is open.
VellumEngine::Handle<LuaManager> LuaManager::instance;

namespace {
void Info(const std::string& text) { Console::Write(LogType::Log, text); }

void SetLoaded(lua_State* L, const char* name) {
    // The module table is on top; package.loaded[name] = it (popped).
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    // setfield consumes this copy; the final pop then removes _LOADED and the original, leaving
    // the stack one lower than on entry.
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
}

// Existing folders are compared on disk, so a link and its target match. Otherwise the text
// decides: "/a/b//" and "/a/./b" both become "/a/b". Trailing slashes are trimmed because
// lexically_normal would keep one.
bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) return std::filesystem::equivalent(a, b, ec);
    auto norm = [](std::string p) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        return std::filesystem::path(p).lexically_normal().string();
    };
    return norm(a) == norm(b);
}
}  // namespace

void LuaManager::Awake() {
    instance = VellumEngine::Handle<LuaManager>(this);
    loader_ = std::make_unique<LuaLoader>();
    lua_ = std::make_unique<QuillLua::LuaVM>();
    lua_State* L = lua_->L();
    loader_->InstallInto(L);
    OpenNativeLibraries();
    // Drops whatever the library openers left behind, so registration starts on an empty stack.
    lua_settop(L, 0);
    ApiRegistry::Register(*lua_);
    // Script functions become native callbacks through QuillLua::LuaFunction; nothing to
    // prepare. The waiting routines run on this behaviour.
    QuillLua::LuaRoutines::Register(*lua_, this);
}

// Each opener leaves its module on top of the stack, and SetLoaded files it in package.loaded,
// where require finds it without searching for a file.
void LuaManager::OpenNativeLibraries() {
    lua_State* L = lua_->L();
    luaopen_pb(L);
    SetLoaded(L, "pb");
    pb_preload(L);  // pb.io, pb.conv, pb.buffer, pb.slice
    luaopen_lpeg(L);
    SetLoaded(L, "lpeg");
    luaopen_bit(L);
    SetLoaded(L, "bit");
    luaopen_socket_core(L);
    SetLoaded(L, "socket.core");
    luaopen_cjson(L);
    SetLoaded(L, "cjson");
    luaopen_cjson_safe(L);
    SetLoaded(L, "cjson.safe");
    luaopen_sproto_core(L);
    SetLoaded(L, "sproto.core");
    luaopen_protobuf_c(L);
    SetLoaded(L, "protobuf.c");
}

void LuaManager::InitStart() {
    if (!lua_) return;
    InitLuaPath();
    lua_->Start();
    if (QuillLua::ModuleReloader* reloader = lua_->moduleReloader())
        for (const std::string& path : EntryScriptWatch::Paths()) reloader->Exclude(path);  // they restart the game
    StartMain();
    StartLooper();
}

void LuaManager::InitLuaPath() {
    std::string dataPath = Platform::DataPath();
    Info("Application.dataPath:" + dataPath);
    Info("Application.streamingAssetsPath:" + Platform::StreamingAssetsPath());
    Info("Util.DataPath" + Util::DataPath());
    Info("Util.AppContentPath" + Util::AppContentPath());
    std::string root = AppConst::FrameworkRoot();
    for (const std::string& folder : {root + "/Lua", root + "/QuillLua/Lua", dataPath + "/lua/", Util::DataPath() + "lua/",
                                      Util::DataPath() + "gamelua/"})
        loader_->AddSearchPath(folder);
}

void LuaManager::StartMain() {
    Info("LuaManager start 2");
    Info("#############Enter#####Game.lua##########");
    // Stamped before the run, so an edit made while the script runs counts as a change, and so
    // does a removal by deletFiles.
    EntryScriptWatch::NoteLoaded();
    try {
        lua_->DoFile("Game.lua");
        lua_State* L = lua_->L();
        lua_getglobal(L, "Start");
        if (lua_isfunction(L, -1)) {
            QuillLua::LuaFunction start(L, -1);
            // The LuaFunction already refers to the function, so its stack slot can go before the
            // call.
            lua_pop(L, 1);
            start.Invoke(gameObject());
            start.Release();
        } else {
            lua_pop(L, 1);
            Console::Write(LogType::Warning, "Game.lua defines no global function Start");
        }
    } catch (const QuillLua::LuaError& e) {
        Info(std::string("######Game.lua####ERROR###lua文件出错,删除解压重启#####") + e.what());
        deletFiles();
        // The restart scene is loaded only when StrictRun::Fail returns false. Either way the
        // return skips the VSync setting below.
        if (!VellumEngine::StrictRun::Fail(e.what())) VellumEngine::SceneManager::LoadScene("RestartScene");
        return;
    }
    VellumEngine::QualitySettings::setVSyncCount(0);
}

// Watching (--watch), a changed entry script takes the restart cycle: a new VM runs the
// game from its main script again. Modules reload in place (lua/ModuleReloader).
void LuaManager::Update() {
    if (restarting_ || !lua_ || !lua_->moduleReloader() || !EntryScriptWatch::ChangedSinceLoaded()) return;
    restarting_ = true;
    Info("an entry script changed: the game restarts");
    VellumEngine::SceneManager::LoadScene("RestartScene");
}

bool LuaManager::EntryScriptsAreOnlyCopy() { return SameFolder(Util::DataPath(), Platform::StreamingAssetsPath()); }

void LuaManager::deletFiles() {
    // When the data folder is the streaming assets folder, deleting the scripts would leave no
    // copy to restore them from.
    if (EntryScriptsAreOnlyCopy()) return;
    for (const char* name : {"gamelua/Game.lua", "gamelua/GameConfig.lua", "gamelua/GameScene.lua"}) {
        std::string path = Util::DataPath() + name;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        Info("######删除文件#####" + path);
        std::filesystem::remove(path, ec);
    }
}

void LuaManager::StartLooper() {
    auto* looper = gameObject()->AddComponent<QuillLua::LuaLooper>();
    // The looper gets a plain pointer and does not own the VM, so Close must stop it before the VM
    // goes.
    looper->SetVM(lua_.get());
    loop_ = VellumEngine::Handle<QuillLua::LuaLooper>(looper);
}

void LuaManager::ReportMissing(const char* funcName) { Info(std::string("Lua function ") + funcName + " not exists"); }

// Everything above base counts as a result: with base 2 and top 5, slots 3, 4 and 5 are taken in
// order and the stack returns to height 2.
std::vector<QuillLua::LuaValue> LuaManager::TakeResults(int base) {
    lua_State* L = lua_->L();
    std::vector<QuillLua::LuaValue> results;
    int top = lua_gettop(L);
    results.reserve(size_t(top - base));
    for (int i = base + 1; i <= top; ++i) results.emplace_back(L, i);
    lua_settop(L, base);
    return results;
}

std::optional<std::vector<QuillLua::LuaValue>> LuaManager::CallFunctionWithList(const std::string& funcName,
                                                                                 const std::vector<QuillLua::LuaValue>& args) {
    // nullopt means there was no VM or no such function; an empty vector means the function ran
    // and returned nothing.
    if (!lua_) return std::nullopt;
    lua_State* L = lua_->L();
    int base = lua_gettop(L);
    int handler = QuillLua::BeginProtectedCall(L, lua_->core()->tracebackRef);
    lua_getglobal(L, funcName.c_str());
    if (!lua_isfunction(L, -1)) {
        // base was read before the call was set up, so this drops the handler along with the value
        // that is not a function.
        lua_settop(L, base);
        ReportMissing(funcName.c_str());
        return std::nullopt;
    }
    // Lua does not grow its stack for pushes from C, so room for the arguments is reserved first.
    // On failure the stack is restored before the throw.
    if (!lua_checkstack(L, int(args.size()) + 1)) {
        lua_settop(L, base);
        throw QuillLua::LuaError("CallFunction: too many arguments");
    }
    for (const auto& a : args) a.Push(L);
    QuillLua::FinishProtectedCall(L, handler, int(args.size()), LUA_MULTRET);
    return TakeResults(base);
}

void LuaManager::LuaDoString(const std::string& chunk) {
    if (lua_) lua_->DoString(chunk);
}

void LuaManager::DoFile(const std::string& filename) {
    if (lua_) lua_->DoFile(filename);
}

void LuaManager::LuaGC() {
    if (lua_) lua_->Collect();
}

// The boot behaviour on this object shows the label; it hears of the switch through the
// engine's message mechanism, so the host needs no knowledge of the boot folder.
void LuaManager::showFPS(bool isShow) { gameObject()->SendMessage(kShowFPSMessage, isShow ? "true" : "false"); }

void LuaManager::Close() {
    // A script cannot close the VM it is running in: the close waits for the frame's
    // delayed calls, which run outside every script.
    if (lua_ && QuillLua::CallingState::Current()) {
        // Repeated requests from scripts queue a single close. The delayed call enters Close again
        // and goes on once no script is running.
        if (!IsInvoking("Close")) Invoke("Close", 0, [this] { Close(); });
        return;
    }
    if (QuillLua::LuaLooper* looper = loop_.get()) {
        looper->Destroy();
        VellumEngine::Object::Destroy(looper);
    }
    loop_.reset();
    // The VM goes before the loader, which was installed into its state. A second Close finds
    // everything empty and does nothing.
    lua_.reset();  // closes the VM
    loader_.reset();
}

}  // namespace Quillbase
