// Script face of the resource cipher: GameLib.encrypt.Encrypt.
#include <optional>
#include <string>

#include "lua/LuaBinder.h"
#include "net/Encrypt.h"

namespace GameLib::encrypt {

// The marker lives in the object, so a script sets it on the same Encrypt that later decodes. The
// lambdas catch nothing: the exception for a malformed resource passes through them to the binder.
void RegisterEncrypt(QuillLua::LuaBinder& b) {
    using VellumEngine::BytesPtr;
    b.Class<Encrypt>("Encrypt")
        .Constructor([] { return std::make_shared<Encrypt>(); })
        .Method("SetEncryptResKey", [](Encrypt& e, const std::optional<std::string>& name) { e.SetEncryptResKey(name); })
        .Method("CheckNeedEncryptRes", [](Encrypt& e, BytesPtr data) { return e.CheckNeedEncryptRes(data); })
        .Method("EncryptRes", [](Encrypt& e, BytesPtr data) { return e.EncryptRes(data); })
        .End();
}

}  // namespace GameLib::encrypt
