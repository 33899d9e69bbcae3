#include "boot/HostLuaDelegate.h"

#include "lua/ScriptCallback.h"

namespace GameLib::hostLua {
namespace {
// A failing callback is written as an info message: the prefix, then the failure's text
// (a strict run ends with it).
template <class Arg>
void Fire(const QuillLua::LuaFunction& slot, const char* failurePrefix, const Arg& arg) {
    QuillLua::FireCallback(slot, VellumEngine::LogType::Log, failurePrefix, arg);
}
}  // namespace

std::shared_ptr<HostLuaDelegate>& HostLuaDelegate::initstance() {
    static std::shared_ptr<HostLuaDelegate> instance = std::make_shared<HostLuaDelegate>();
    return instance;
}

void HostLuaDelegate::setHost2LuaTickCallBack(float delteTime) { Fire(_tickCallBack, "tick回调Error", delteTime); }
void HostLuaDelegate::setHost2LuaFixedCallBack(float delteTime) { Fire(_tickFixedCallBack, "tickFixed回调Error", delteTime); }
void HostLuaDelegate::setHost2LuaLateCallBack(float delteTime) { Fire(_tickLateCallBack, "tickLate回调Error", delteTime); }
void HostLuaDelegate::setHost2LuaSocketStatusCallBack(int status) { Fire(_socketStaus, "socket的status回调Error", status); }
void HostLuaDelegate::setHost2LuaSocketReciveCallBack(const VellumEngine::BytesPtr& bytes) {
    Fire(_socketRecive, "socket的recive回调Error", bytes);
}
void HostLuaDelegate::setHost2LuaAppPauseCallBack(bool isPause) { Fire(_pauseCallBack, "app暂停回调Error", isPause); }

}  // namespace GameLib::hostLua
