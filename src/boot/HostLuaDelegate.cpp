#include "boot/HostLuaDelegate.h"

#include "lua/ScriptCallback.h"

namespace GameLib::hostLua {
namespace {
// A failing callback is written as an info message: the prefix, then the failure's text
// (a strict run ends with it).
void Report(const char* failurePrefix, const std::string& failure) {
    QuillLua::ReportCallbackFailure(VellumEngine::LogType::Log, failurePrefix, failure);
}

template <class Arg>
void Fire(const QuillLua::LuaFunction& slot, const char* failurePrefix, const Arg& arg) {
    QuillLua::FireCallback(slot, VellumEngine::LogType::Log, failurePrefix, arg);
}

constexpr const char* kReceiveFailure = "socket的recive回调Error";
}  // namespace

// Returns the shared pointer itself by reference, so a caller can replace or empty it. The
// instance is made on the first call only; once emptied it stays null until someone assigns a new
// one, so callers must test it.
std::shared_ptr<HostLuaDelegate>& HostLuaDelegate::initstance() {
    static std::shared_ptr<HostLuaDelegate> instance = std::make_shared<HostLuaDelegate>();
    return instance;
}

void HostLuaDelegate::setHost2LuaTickCallBack(float delteTime) { Fire(_tickCallBack, "tick回调Error", delteTime); }
void HostLuaDelegate::setHost2LuaFixedCallBack(float delteTime) { Fire(_tickFixedCallBack, "tickFixed回调Error", delteTime); }
void HostLuaDelegate::setHost2LuaLateCallBack(float delteTime) { Fire(_tickLateCallBack, "tickLate回调Error", delteTime); }
void HostLuaDelegate::setHost2LuaSocketStatusCallBack(int status) { Fire(_socketStaus, "socket的status回调Error", status); }
void HostLuaDelegate::setHost2LuaSocketReciveCallBack(const VellumEngine::BytesPtr& bytes) {
    Fire(_socketRecive, kReceiveFailure, bytes);
}
void HostLuaDelegate::DeliverSocketBody(QuillLua::CallbackRun& run, VellumEngine::BytesView body) {
    HostLuaDelegate* hub = initstance().get();
    if (!hub) return;
    if (auto failure = run.Try(hub->_socketRecive, body)) Report(kReceiveFailure, *failure);
}
void HostLuaDelegate::setHost2LuaAppPauseCallBack(bool isPause) { Fire(_pauseCallBack, "app暂停回调Error", isPause); }

}  // namespace GameLib::hostLua
