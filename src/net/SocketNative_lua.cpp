// Script face of the game connection: GameLib.socket.SocketNative.
#include "lua/LuaBinder.h"
#include "net/SocketNative.h"

namespace GameLib::socket {

void RegisterSocketNative(QuillLua::LuaBinder& b) {
    using S = SocketNative;
    b.Class<S>("SocketNative")
        .Constructor([] { return std::make_shared<S>(); })
        .Method("connect", [](S& s, std::string ip, int port) { s.connect(ip, port); })
        .Method("startReceive", [](S& s) { s.startReceive(); })
        .Method("stopReceive", [](S& s) { s.stopReceive(); })
        .Method("handlerRecivePack", [](S& s) { s.handlerRecivePack(); })
        .Method("send", [](S& s, VellumEngine::BytesView data) { s.send(data); })
        .Method("close", [](S& s) { s.close(); })
        .Field("ip", &S::ip)
        .Field("port", &S::port)
        .Field("isUseDns", &S::isUseDns)
        .Field("maxBachNum", &S::maxBachNum)
        .Field("closeTimeOut", &S::closeTimeOut)
        .Property("isConnect", [](S& s) { return s.isConnect(); })
        .End();
}

}  // namespace GameLib::socket
