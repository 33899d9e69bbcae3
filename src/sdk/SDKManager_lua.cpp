// Script face of the SDK bridge: Quillbase.SDKManager (a behaviour: no New).
#include "lua/LuaBinder.h"
#include "sdk/SDKManager.h"

namespace Quillbase {

void RegisterSDKManager(QuillLua::LuaBinder& b) {
    b.Class<SDKManager, VellumEngine::Behaviour>("SDKManager")
        .Method("ucall", QuillLua::Defaults(1),
                [](SDKManager& s, int code, std::optional<std::string> data) { return s.ucall(code, data.value_or("")); })
        .Method("callToVellum", [](SDKManager& s, std::string data) { s.callToVellum(data); })
        .Method("showLogEnable", [](SDKManager& s, bool enable) { s.showLogEnable(enable); })
        .End();
}

}  // namespace Quillbase
