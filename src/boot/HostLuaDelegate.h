#pragma once
#include <memory>

#include "engine/Bytes.h"
#include "lua/LuaFunction.h"

namespace QuillLua {
class CallbackRun;
}

namespace GameLib::hostLua {

// The one place where the scripts leave the functions that native code calls on recurring
// events: frame tick, fixed step, late step, socket status, received packets and pause.
// Every invoker shields its caller: a failing callback is logged and the caller goes on.
class HostLuaDelegate {
public:
    // The shared instance, made at first use. Scripts may replace it (or empty it); native
    // callers always use what it holds at the moment of the call.
    static std::shared_ptr<HostLuaDelegate>& initstance();

    void setLuaToHostTickCallBack(QuillLua::LuaFunction tickCallBack) { _tickCallBack = std::move(tickCallBack); }
    void setLuaToHostFixedCallBack(QuillLua::LuaFunction tickFiexedCallBack) { _tickFixedCallBack = std::move(tickFiexedCallBack); }
    void setLuaToHostLateCallBack(QuillLua::LuaFunction tickLateCallBack) { _tickLateCallBack = std::move(tickLateCallBack); }
    void setLuaToHostSocketStatusCallBack(QuillLua::LuaFunction scoketStatus) { _socketStaus = std::move(scoketStatus); }
    void setLuaToHostSocketReciveCallBack(QuillLua::LuaFunction scoketRecive) { _socketRecive = std::move(scoketRecive); }
    void setLuaToHostAppPauseCallBack(QuillLua::LuaFunction allPause) { _pauseCallBack = std::move(allPause); }

    void setHost2LuaTickCallBack(float delteTime);
    void setHost2LuaFixedCallBack(float delteTime);
    void setHost2LuaLateCallBack(float delteTime);
    void setHost2LuaSocketStatusCallBack(int status);
    void setHost2LuaSocketReciveCallBack(const VellumEngine::BytesPtr& bytes);
    void setHost2LuaAppPauseCallBack(bool isPause);

    // Hands one received body to the shared instance's receive callback, as
    // setHost2LuaSocketReciveCallBack does, within a run of deliveries that sets the call up
    // once. The scripts get the body as a Bytes object holding its own copy, without a
    // finaliser. The instance and its callback are looked up for every body (a callback may
    // replace either); nothing of the instance is read once the script runs.
    static void DeliverSocketBody(QuillLua::CallbackRun& run, VellumEngine::BytesView body);

private:
    QuillLua::LuaFunction _tickCallBack, _tickFixedCallBack, _tickLateCallBack, _socketStaus, _socketRecive, _pauseCallBack;
};

}  // namespace GameLib::hostLua
