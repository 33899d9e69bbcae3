// Script face of the callback hub: GameLib.hostLua.HostLuaDelegate.
#include "boot/HostLuaDelegate.h"
#include "lua/LuaBinder.h"

namespace GameLib::hostLua {

// Publishes both halves of the hub: the setters that store a Lua function and the setHost2Lua
// methods that invoke it, so a script can also raise an event itself.
void RegisterHostLuaDelegate(QuillLua::LuaBinder& b) {
    using QuillLua::LuaFunction;
    using H = HostLuaDelegate;
    // An object built through the constructor is separate from the shared one until a script
    // assigns it to initstance. The getter hands out a copy of the shared pointer, while the
    // setter assigns through the reference, so native callers use the replacement from their next
    // call.
    b.Class<H>("HostLuaDelegate")
        .Constructor([] { return std::make_shared<H>(); })
        .Method("setLuaToHostTickCallBack", &H::setLuaToHostTickCallBack)
        .Method("setLuaToHostFixedCallBack", &H::setLuaToHostFixedCallBack)
        .Method("setLuaToHostLateCallBack", &H::setLuaToHostLateCallBack)
        .Method("setLuaToHostSocketStatusCallBack", &H::setLuaToHostSocketStatusCallBack)
        .Method("setLuaToHostSocketReciveCallBack", &H::setLuaToHostSocketReciveCallBack)
        .Method("setLuaToHostAppPauseCallBack", &H::setLuaToHostAppPauseCallBack)
        .Method("setHost2LuaTickCallBack", &H::setHost2LuaTickCallBack)
        .Method("setHost2LuaFixedCallBack", &H::setHost2LuaFixedCallBack)
        .Method("setHost2LuaLateCallBack", &H::setHost2LuaLateCallBack)
        .Method("setHost2LuaSocketStatusCallBack", &H::setHost2LuaSocketStatusCallBack)
        .Method("setHost2LuaSocketReciveCallBack", &H::setHost2LuaSocketReciveCallBack)
        .Method("setHost2LuaAppPauseCallBack", &H::setHost2LuaAppPauseCallBack)
        .StaticProperty("initstance", [] { return H::initstance(); }, [](std::shared_ptr<H> h) { H::initstance() = std::move(h); })
        .End();
}

}  // namespace GameLib::hostLua
