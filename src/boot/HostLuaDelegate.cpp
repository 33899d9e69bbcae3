#include "boot/HostLuaDelegate.h"

#include <exception>
#include <string>

#include "boot/StrictRun.h"
#include "engine/Console.h"
#include "lua/LuaTypes.h"

namespace GameLib::hostLua {
namespace {
template <class Arg>
void Fire(const QuillLua::LuaFunction& slot, const char* failurePrefix, const Arg& arg) {
    if (!slot) return;
    try {
        slot.Invoke(arg);
    } catch (const std::exception& e) {
        const std::string error = std::string(failurePrefix) + e.what();
        VellumEngine::Console::Write(VellumEngine::LogType::Log, error);
        Quillbase::StrictRun::Fail(error);
    }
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
